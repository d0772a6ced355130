// Test utilities for the page tests: start the real program (or the bridge test host) with a
// temporary HOME and data folders, read the addresses it prints, open them in Debian's headless
// Chromium through playwright-core, and call host commands through HostBridge.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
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
    const timer = setTimeout(() => reject(new Error(`no address printed:\n${output.stderr}`)), 20000);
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
