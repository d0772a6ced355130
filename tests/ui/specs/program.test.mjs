// The real program: its printed address, the pages it serves, the access rule as a page meets
// it, the security headers and policy, and a clean end on SIGTERM.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { createServer, request } from 'node:http';
import { brotliDecompressSync } from 'node:zlib';
import { invoke, launchBrowser, makeUserFolders, openPage, startProgram } from '../lib/harness.mjs';

const UI = new URL('../../../ui/', import.meta.url);
const BRIDGE_TAG = '<script src="/__bridge.js"></script>';
const acl = (cmd) => ({ err: `Command ${cmd} not allowed by ACL` });

let program;
let browser;

const SHOW_MAIN = ['show main', 'unminimize main', 'set_focus main'];

// The lines a program printed so far.
const lines = (p) => p.output.stdout.split('\n');
// The window requests ("show main") a program logged so far.
const windowRequests = (p) =>
  p.output.stderr.split('\n').flatMap((l) => /^\S+ \S+ window: (.+)$/.exec(l)?.slice(1) ?? []);

// Waits (bounded) until the condition holds.
async function until(condition, ms = 10000) {
  const end = Date.now() + ms;
  while (!condition()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${condition}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// A user's folders of the test's own, so a test can prepare and read them and start a second
// copy in the same session.
function userFolders() {
  const { home, dirs } = makeUserFolders('morvane-user-');
  const dataDir = join(dirs.XDG_DATA_HOME, 'app.morvane.desktop');
  return {
    dirs,
    dataDir,
    autostartFile: join(dirs.XDG_CONFIG_HOME, 'autostart', 'app.morvane.desktop'),
    writeSettings(settings) {
      mkdirSync(dataDir, { recursive: true });
      writeFileSync(join(dataDir, 'settings.json'), JSON.stringify(settings));
    },
    remove: () => rmSync(home, { recursive: true, force: true }),
  };
}

before(async () => {
  program = await startProgram({ args: ['--background'] });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await program?.stop();
});

function get(path, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port: program.port, path, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () =>
        resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end();
  });
}

test('the printed address opens the main page with the bridge, and the key leaves the address', async () => {
  assert.match(program.address, /^http:\/\/127\.0\.0\.1:\d+\/index\.html#window=main&key=[0-9a-f]{64}$/);
  const page = await openPage(browser.context, program.address);
  await page.waitForFunction(() => document.documentElement.dataset.lang);
  const seen = await page.evaluate(() => ({
    href: location.href,
    bridge: typeof HostBridge.core.invoke + typeof HostBridge.event.listen,
    lang: document.documentElement.lang,
    hidden: document.documentElement.style.visibility,
  }));
  assert.equal(seen.href, `${program.origin}/index.html`);
  // The interface language follows the system's (C.UTF-8: English).
  assert.deepEqual(seen, { ...seen, bridge: 'functionfunction', lang: 'en-US', hidden: '' });
  assert.deepEqual(page.consoleErrors, []);
  await page.close();
});

test('the pages reach the host commands', async () => {
  const page = await openPage(browser.context, program.address);
  const state = await invoke(page, 'get_state');
  assert.equal(state.ok.version, '0.3.1');
  assert.equal(state.ok.settings.model_catalog, 1);
  // The record button hides the main window before a dictation starts.
  assert.deepEqual(await invoke(page, 'toggle_recording'), { ok: null });
  await until(() => windowRequests(program).includes('hide main'));
  await page.close();
});

test('the access rule decides every call of a local page', async () => {
  const page = await openPage(browser.context, program.address);
  const cases = [
    ['x', undefined, { err: 'Command x not found' }],
    ['plugin:window|set_size', { width: 10, height: 10 }, acl('plugin:window|set_size')],
    ['plugin:updater|check', undefined, acl('plugin:updater|check')],
    ['plugin:window|title', undefined, { ok: 'Morvane' }],
  ];
  for (const [cmd, args, expected] of cases) assert.deepEqual(await invoke(page, cmd, args), expected, cmd);
  assert.equal(await page.evaluate(async () => typeof (await HostBridge.event.listen('state', () => {}))), 'function');
  // A reload keeps the page's window and key.
  await page.reload();
  assert.deepEqual(await invoke(page, 'x'), { err: 'Command x not found' });
  await page.close();
});

test('a page without the right key is refused every command', async () => {
  const zeros = '0'.repeat(64);
  for (const address of [
    `${program.origin}/index.html`,
    `${program.origin}/index.html#window=main&key=${zeros}`,
    `${program.origin}/index.html#window=main`,
  ]) {
    const page = await openPage(browser.context, address);
    assert.deepEqual(await invoke(page, 'x'), acl('x'), address);
    assert.deepEqual(await invoke(page, 'get_state'), acl('get_state'), address);
    const listened = await page.evaluate(() =>
      HostBridge.event.listen('state', () => {}).then(() => 'listening', (e) => e));
    assert.equal(listened, 'Command plugin:event|listen not allowed by ACL', address);
    await page.close();
  }
});

test('a page served from another loopback port cannot open the bridge, even with the key', async () => {
  const foreign = createServer((req, res) => {
    res.setHeader('content-type', 'text/html');
    res.end('<!doctype html><title>elsewhere</title>');
  });
  await new Promise((resolve) => foreign.listen(0, '127.0.0.1', resolve));
  try {
    const page = await openPage(browser.context, `http://127.0.0.1:${foreign.address().port}/`);
    const key = new URLSearchParams(new URL(program.address).hash.slice(1)).get('key');
    const outcome = await page.evaluate(
      ([port, key]) =>
        new Promise((resolve) => {
          const ws = new WebSocket(`ws://127.0.0.1:${port}/__bridge`);
          const got = [];
          let opened = false;
          ws.onopen = () => {
            opened = true;
            ws.send(JSON.stringify({ hello: { window: 'main', key } }));
            ws.send(JSON.stringify({ id: 1, cmd: 'x', args: {} }));
          };
          ws.onmessage = (m) => got.push(JSON.parse(m.data));
          ws.onclose = () => resolve({ opened, got });
        }),
      [program.port, key],
    );
    // The handshake from a foreign Origin is refused: no socket, no reply.
    assert.deepEqual(outcome, { opened: false, got: [] });
    await page.close();
  } finally {
    foreign.close();
  }
});

test('only the scripts a page carries run: markup injected later cannot run script', async () => {
  const page = await openPage(browser.context, `${program.origin}/restart.html`);
  // The page's own inline script ran (its hash is in the policy): it loaded the translation.
  await page.waitForFunction(() => document.documentElement.dataset.lang === 'ru');
  await page.evaluate(() => {
    document.body.insertAdjacentHTML('beforeend', '<img src="nope.png" onerror="window.injected = 1">');
    const s = document.createElement('script');
    s.textContent = 'window.injected = 2';
    document.body.appendChild(s);
  });
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.injected), undefined);
  assert.ok(page.consoleErrors.some((e) => e.includes('Content Security Policy')));
  await page.close();
});

test('paths are served by the lookup rule, falling back to index.html', async () => {
  const file = (name) => readFileSync(new URL(name, UI));
  const cases = [
    ['/', 'index.html'],
    ['/index.html', 'index.html'],
    ['/indicator', 'indicator.html'],
    ['/prompt.html?app=Teams', 'prompt.html'],
    ['/i18n/', 'index.html'],
    ['/nope.png', 'index.html'],
    ['/i18n.js', 'i18n.js'],
    ['/icon.png', 'icon.png'],
  ];
  for (const [path, name] of cases) {
    const res = await get(path);
    assert.equal(res.status, 200, path);
    const expected = file(name);
    if (name.endsWith('.html')) {
      assert.equal(res.headers['content-type'], 'text/html; charset=utf-8', path);
      const text = res.body.toString();
      assert.ok(text.includes(`<head>${BRIDGE_TAG}`), path);
      assert.equal(text.replace(BRIDGE_TAG, ''), expected.toString(), path);
    } else {
      assert.deepEqual(res.body, expected, path);
    }
  }
  assert.equal((await get('/icon.png')).headers['content-type'], 'image/png');
  const br = await get('/i18n.js', { 'accept-encoding': 'gzip, br' });
  assert.equal(br.headers['content-encoding'], 'br');
  assert.deepEqual(brotliDecompressSync(br.body), file('i18n.js'));
});

test('every response carries the security headers; a foreign Host is refused', async () => {
  const responses = {
    page: await get('/'),
    script: await get('/__bridge.js'),
    foreignHost: await get('/', { host: 'evil.example' }),
    renamedHost: await get('/', { host: `localhost:${program.port}` }),
  };
  assert.equal(responses.page.status, 200);
  assert.equal(responses.foreignHost.status, 403);
  assert.equal(responses.renamedHost.status, 403);
  for (const [what, res] of Object.entries(responses)) {
    assert.equal(res.headers['x-frame-options'], 'DENY', what);
    assert.equal(res.headers['referrer-policy'], 'no-referrer', what);
    assert.equal(res.headers['x-content-type-options'], 'nosniff', what);
    assert.equal(res.headers['cache-control'], 'no-store', what);
    assert.match(res.headers['content-security-policy'], /default-src 'self'; script-src 'self'/, what);
    assert.match(res.headers['content-security-policy'], /object-src 'none'; base-uri 'none'; frame-ancestors 'none'/, what);
  }
  assert.ok(!responses.foreignHost.body.toString().includes('Morvane'));
});

test('a WebSocket handshake naming another host is refused', async () => {
  const status = await new Promise((resolve, reject) => {
    const req = request({
      host: '127.0.0.1',
      port: program.port,
      path: '/__bridge',
      headers: {
        host: 'evil.example',
        connection: 'Upgrade',
        upgrade: 'websocket',
        'sec-websocket-version': '13',
        'sec-websocket-key': 'dGhlIHNhbXBsZSBub25jZQ==',
      },
    });
    req.on('response', (res) => resolve(res.statusCode));
    req.on('upgrade', () => resolve(101));
    req.on('error', reject);
    req.end();
  });
  assert.equal(status, 403);
});

test('SIGTERM ends the program with exit code 0', async () => {
  await browser.close();
  browser = null;
  const ended = await program.stop();
  program = null;
  assert.deepEqual(ended, { code: 0, signal: null });
});

test('a first start in the background prepares the data folder, shows main and enables autostart', async () => {
  const user = userFolders();
  const first = await startProgram({ args: ['--background'], env: { ...user.dirs, LANG: 'de_DE.UTF-8' } });
  try {
    const settings = JSON.parse(readFileSync(join(user.dataDir, 'settings.json'), 'utf8'));
    assert.equal(settings.model_catalog, 1);
    assert.equal(settings.parasite_words, 'sozusagen, quasi, irgendwie, halt, weißt du, im Grunde');
    // Not onboarded: the main window is shown; standard output holds only the address.
    await until(() => windowRequests(first).length >= 3);
    assert.deepEqual(windowRequests(first).slice(0, 3), SHOW_MAIN);
    assert.match(lines(first)[0], /^Morvane: /);
    assert.deepEqual(lines(first).slice(1), ['']);
    assert.match(readFileSync(user.autostartFile, 'utf8'), /--background/);
  } finally {
    const ended = await first.stop();
    user.remove();
    assert.deepEqual(ended, { code: 0, signal: null });
    // Nothing ran, so the quit did not wait.
    assert.doesNotMatch(first.output.stderr, /quit: waiting/);
  }
});

test('an onboarded background start keeps main hidden; a second start hands over and shows it', async () => {
  const user = userFolders();
  user.writeSettings({ onboarded: true, model_catalog: 1 });
  const env = { ...user.dirs, LANG: 'C.UTF-8' };
  const first = await startProgram({ args: ['--background'], env });
  try {
    assert.deepEqual(lines(first).filter((l) => !l.startsWith('Morvane: ') && l), []);
    assert.deepEqual(windowRequests(first), []);
    assert.ok(!existsSync(user.autostartFile));

    // The second copy ends at once with 0 and shows nothing itself; "--background" changes
    // nothing.
    const second = spawnSync(process.env.MORVANE_BIN, ['--background'], {
      env: { PATH: process.env.PATH, ...env },
      encoding: 'utf8',
      timeout: 10000,
    });
    assert.equal(second.status, 0, second.stderr);
    assert.equal(second.stdout, '');
    await until(() => windowRequests(first).join('\n').includes(SHOW_MAIN.join('\n')));
  } finally {
    const ended = await first.stop();
    user.remove();
    assert.deepEqual(ended, { code: 0, signal: null });
  }
});
