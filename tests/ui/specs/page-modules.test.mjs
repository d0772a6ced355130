// The main page's scripts as the program serves them: every script file of ui/ comes back as
// JavaScript (a module with any other type is refused by the browser), and the main page loads
// its whole module graph from the program's own origin under the page's policy.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { request } from 'node:http';
import { fileURLToPath } from 'node:url';
import { launchBrowser, openMain, startProgram } from '../lib/harness.mjs';

const UI = fileURLToPath(new URL('../../../ui/', import.meta.url));

let program;
let browser;

before(async () => {
  program = await startProgram();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await program?.stop();
});

function get(path) {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port: program.port, path }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, type: res.headers['content-type'], body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end();
  });
}

test('every script file of ui/ is served as JavaScript with its own bytes', async () => {
  const scripts = readdirSync(UI, { recursive: true })
    .filter((name) => /\.m?js$/.test(name))
    .map((name) => name.split('\\').join('/'));
  assert.ok(scripts.includes('app.js') && scripts.some((name) => name.startsWith('main/')), scripts.join());
  for (const name of scripts) {
    const res = await get('/' + name);
    assert.equal(res.status, 200, name);
    assert.equal(res.type, 'text/javascript; charset=utf-8', name);
    assert.deepEqual(res.body, readFileSync(UI + name), name);
  }
});

test('the main page loads its module graph from its own origin and starts without errors', async () => {
  const context = browser.context;
  const loaded = [];
  const record = (res) => {
    if (res.request().resourceType() === 'script') loaded.push({ url: res.url(), status: res.status(), type: res.headers()['content-type'] });
  };
  context.on('response', record);
  try {
    const page = await openMain(context, program.address);
    const modules = loaded.filter((s) => !s.url.endsWith('/__bridge.js') && !s.url.endsWith('/i18n.js'));
    assert.ok(modules.some((s) => s.url === `${program.origin}/main/shared.js`), JSON.stringify(loaded));
    for (const s of modules) {
      assert.ok(s.url.startsWith(program.origin + '/'), s.url);
      assert.equal(s.status, 200, s.url);
      assert.equal(s.type, 'text/javascript; charset=utf-8', s.url);
    }
    assert.deepEqual(page.consoleErrors, []);
    await page.close();
  } finally {
    context.off('response', record);
  }
});

test('the main page\'s scripts put no names of their own on the window', async () => {
  const blank = await browser.context.newPage();
  await blank.goto(program.origin + '/__no_such_page');
  const builtIn = await blank.evaluate(() => Object.getOwnPropertyNames(window));
  await blank.close();
  const page = await openMain(browser.context, program.address);
  const added = await page.evaluate((known) => Object.getOwnPropertyNames(window).filter((n) => !known.includes(n)), builtIn);
  // Playwright's own helpers aside; the bridge and the translations are script-level constants.
  assert.deepEqual(added.filter((name) => !name.startsWith('__pw')), []);
  assert.deepEqual(await page.evaluate(() => [typeof HostBridge, typeof I18N]), ['object', 'object']);
  await page.close();
});

test('every page module stays small enough to read at once', () => {
  const sizes = readdirSync(UI + 'main')
    .filter((name) => name.endsWith('.js'))
    .map((name) => [name, readFileSync(UI + 'main/' + name, 'utf8').split('\n').length]);
  assert.ok(sizes.length >= 10, JSON.stringify(sizes));
  assert.deepEqual(sizes.filter(([, lines]) => lines > 400), []);
});

// Every module of the graph is named in the page's head, so the browser fetches them all at once
// instead of a level of imports at a time; a module left out would load late, one named that the
// graph no longer holds would be fetched for nothing.
test('the main page preloads exactly its module graph', () => {
  const graph = new Set();
  const visit = (name) => {
    if (graph.has(name)) return;
    graph.add(name);
    const source = readFileSync(UI + name, 'utf8');
    for (const [, spec] of source.matchAll(/^\s*import\s[^;]*?from\s+'(\.[^']+)'/gms)) {
      visit(new URL(spec, 'http://ui/' + name).pathname.slice(1));
    }
  };
  visit('app.js');
  const html = readFileSync(UI + 'index.html', 'utf8');
  const preloaded = [...html.matchAll(/<link rel="modulepreload" href="([^"]+)">/g)].map((m) => m[1]);
  assert.deepEqual([...preloaded].sort(), [...graph].sort());
  assert.ok(html.indexOf('rel="modulepreload"') < html.indexOf('<body>'), 'in the head');
});
