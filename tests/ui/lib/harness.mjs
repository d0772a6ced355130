// Test utilities for the page tests: start the real program (or the bridge test host) with a
// temporary HOME and data folders, read the addresses it prints, open them in Debian's headless
// Chromium through playwright-core, and call host commands through HostBridge.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

const CHROMIUM = '/usr/bin/chromium';
const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// A temporary home with the XDG folders inside it (private to the user), as a fresh user has.
// Resolves to {home, dirs}; the caller removes `home`.
export function makeUserFolders(prefix = 'morvane-ui-') {
  const home = mkdtempSync(join(tmpdir(), prefix));
  const dirs = {
    HOME: home,
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_STATE_HOME: join(home, 'state'),
    XDG_RUNTIME_DIR: join(home, 'run'),
  };
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  return { home, dirs };
}

// Starts a program that prints "Morvane: <address>" (and, the test host, "window <label>:
// <address>" lines before it). Resolves with {address, origin, port, windows, output, stop}.
export async function startProgram({ bin = process.env.MORVANE_BIN, args = [], env = {} } = {}) {
  const { home, dirs } = makeUserFolders();
  const child = spawn(bin, args, {
    env: {
      PATH: process.env.PATH,
      LANG: 'C.UTF-8',
      // Nothing a test starts may reach outside the machine.
      MORVANE_UPDATE_FEED: 'http://127.0.0.1:9/windows/latest.json',
      ...dirs,
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const output = { stdout: '', stderr: '' };
  child.stderr.on('data', (d) => (output.stderr += d));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));

  const windows = {};
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address printed:\n${output.stderr}`)), 60000);
    child.stdout.on('data', (d) => {
      output.stdout += d;
      for (const line of output.stdout.split('\n')) {
        const win = /^window (\S+): (\S+)$/.exec(line);
        if (win) windows[win[1]] = win[2];
        const main = /^Morvane: (\S+)$/.exec(line);
        if (main) {
          clearTimeout(timer);
          windows.main = main[1];
          resolve(main[1]);
        }
      }
    });
    exited.then(({ code }) => reject(new Error(`program ended (${code}):\n${output.stderr}`)));
  });
  const url = new URL(address);

  async function stop() {
    child.kill('SIGTERM');
    const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
    const result = await exited;
    clearTimeout(timer);
    rmSync(home, { recursive: true, force: true });
    return result;
  }
  return { address, origin: url.origin, port: Number(url.port), windows, output, stop };
}

// A fresh headless Chromium with its own profile folder; close() removes the folder.
export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'morvane-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Opens an address in a new tab and waits until the page's own scripts have run. The page
// records its console errors in `page.consoleErrors`.
export async function openPage(context, address) {
  const page = await context.newPage();
  page.consoleErrors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') page.consoleErrors.push(m.text());
  });
  await page.goto(address, { waitUntil: 'load' });
  return page;
}

// Calls a host command from the page; resolves with {ok} or {err}.
export function invoke(page, cmd, args) {
  return page.evaluate(
    ([c, a]) => HostBridge.core.invoke(c, a).then((ok) => ({ ok }), (err) => ({ err })),
    [cmd, args],
  );
}

// The main window's size.
export const MAIN_SIZE = { width: 1000, height: 680 };

// A user's folders with a seeded data folder: `files` maps a data file name to its content
// (objects are written as JSON). With `model` a placeholder speech model file is there, so the
// first-run overlay does not cover the page. Resolves to {dirs, dataDir, read(name), remove()}.
export function seededUser({ files = {}, model = true } = {}) {
  const { home, dirs } = makeUserFolders('morvane-user-');
  const dataDir = join(dirs.XDG_DATA_HOME, 'app.morvane.desktop');
  mkdirSync(dataDir, { recursive: true });
  const all = { settings: { model_catalog: 1 }, ...files };
  for (const [name, content] of Object.entries(all)) {
    const file = name.includes('.') ? name : `${name}.json`;
    writeFileSync(join(dataDir, file), typeof content === 'string' ? content : JSON.stringify(content));
  }
  if (model) writeFileSync(join(dataDir, 'ggml-large-v3-turbo-q5_0.bin'), 'placeholder');
  return {
    dirs,
    dataDir,
    read: (name) => JSON.parse(readFileSync(join(dataDir, name), 'utf8')),
    remove: () => rmSync(home, { recursive: true, force: true }),
  };
}

// Opens the main page with its bridge socket passing through the test: `calls` lists every
// command the page sent ({cmd, args}), `stubs` answers commands in place of the host (a value,
// or {err: text}), and `sendEvent(event, payload)` delivers an event as the host would. With
// `main` false any other page of the program can be opened the same way.
export async function openMain(context, address, { stubs = {}, size = MAIN_SIZE, main = true } = {}) {
  const page = await context.newPage();
  page.consoleErrors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') page.consoleErrors.push(m.text());
  });
  page.on('pageerror', (e) => page.consoleErrors.push(String(e)));
  await page.setViewportSize(size);
  const calls = [];
  let toPage = null;
  await page.routeWebSocket(/\/__bridge$/, (ws) => {
    const server = ws.connectToServer();
    toPage = ws;
    ws.onMessage((text) => {
      const message = JSON.parse(text);
      if (message.cmd) {
        calls.push({ cmd: message.cmd, args: message.args });
        if (Object.hasOwn(page.stubs, message.cmd)) {
          const answer = page.stubs[message.cmd];
          const reply = answer && typeof answer === 'object' && 'err' in answer ? answer : { ok: answer };
          ws.send(JSON.stringify({ id: message.id, ...reply }));
          return;
        }
      }
      server.send(text);
    });
    server.onMessage((text) => ws.send(text));
  });
  page.stubs = stubs;
  page.calls = calls;
  page.sendEvent = (event, payload = null) => toPage.send(JSON.stringify({ event, payload }));
  await page.goto(address, { waitUntil: 'load' });
  if (main) await untilStateDrawn(page);
  else await page.waitForFunction(() => document.documentElement.dataset.lang);
  return page;
}

// Waits until the main page has shown itself and drawn the host's first state. The page's
// modules are read through dynamic imports, which return the instances the page itself loaded.
export function untilStateDrawn(page) {
  const drawn = () =>
    page
      .evaluate(async () => document.documentElement.style.visibility === '' && (await import('/main/shared.js')).hostState !== null)
      .catch(() => false); // a page still navigating has no context to evaluate in yet
  return until(drawn, 20000);
}

// Writes a screenshot into the build folder's "ui-screens" folder.
export async function screenshot(page, name) {
  const dir = join(dirname(process.env.MORVANE_BIN), 'ui-screens');
  mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: join(dir, `${name}.png`) });
}

// Waits until the condition holds, up to a deadline that a loaded machine meets.
export async function until(condition, ms = 60000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${condition}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// A program on its own seeded user (`seed` as for seededUser) for the length of `body(program,
// user)`; both are gone afterwards.
export async function withSeededProgram(seed, body) {
  const user = seededUser(seed);
  const program = await startProgram({ env: user.dirs });
  try {
    await body(program, user);
  } finally {
    await program.stop();
    user.remove();
  }
}

// For a file of page tests: a browser started before its tests and closed after them. Returns
// the object that holds {browser} once started.
export function useBrowser() {
  const ctx = {};
  before(async () => {
    ctx.browser = await launchBrowser();
  });
  after(async () => {
    await ctx.browser?.close();
  });
  return ctx;
}

// For a file of page tests: before its tests, a seeded user (`files` as for seededUser), the program
// started for that user and a browser; after them, all three are gone. Returns the object
// that holds {user, program, browser} once started.
export function useSeededProgram(files) {
  const ctx = {};
  before(async () => {
    ctx.user = seededUser({ files });
    ctx.program = await startProgram({ env: ctx.user.dirs });
    ctx.browser = await launchBrowser();
  });
  after(async () => {
    await ctx.browser?.close();
    await ctx.program?.stop();
    ctx.user?.remove();
  });
  return ctx;
}
