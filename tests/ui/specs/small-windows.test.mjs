// The badge, call prompt and restart pages, their bridge passing through the test: the timer
// text, the title with the calling application, and what each button sends.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openMain, startProgram, until } from '../lib/harness.mjs';

let host;
let browser;

before(async () => {
  host = await startProgram({ bin: process.env.MORVANE_TEST_HOST });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

// Opens a page of the program with the main window's credentials; every command is stubbed.
function open(path, size) {
  const url = new URL(host.windows.main);
  const [name, query = ''] = path.split('?');
  url.pathname = '/' + name;
  url.search = query;
  const stubs = { meeting_toggle_cmd: null, meeting_prompt_close: null, restart_prompt_answer: null };
  return openMain(browser.context, url.href, { stubs, size, main: false });
}

const sent = (page) => page.calls.filter((c) => c.cmd !== 'ui_strings' && !c.cmd.startsWith('plugin:')).map((c) => [c.cmd, c.args]);

test('badge: the timer around one hour, and "Стоп" sends an empty argument object', async () => {
  const page = await open('badge.html', { width: 260, height: 52 });
  assert.equal(await page.locator('#tm').innerText(), '0:00');
  // The shared dark look reaches the page.
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.panel')).position), 'absolute');
  const cases = [[5.9, '0:05'], [754, '12:34'], [3599.99, '59:59'], [3600, '1:00:00'], [3723, '1:02:03']];
  for (const [seconds, shown] of cases) {
    page.sendEvent('badge', [seconds, 0.5]);
    await until(async () => (await page.locator('#tm').innerText()) === shown);
  }
  await page.click('#stop');
  await until(() => sent(page).length === 1);
  assert.deepEqual(sent(page), [['meeting_toggle_cmd', {}]]);
  await page.close();
});

test('call prompt: the application in the title, or null when missing', async () => {
  const cases = [
    ['prompt.html?app=Microsoft%20Teams%20%3Cb%3E', 'Похоже, у вас созвон в Microsoft Teams <b>', 'Microsoft Teams <b>'],
    ['prompt.html?app=', 'Похоже, у вас созвон', null],
    ['prompt.html', 'Похоже, у вас созвон', null],
  ];
  for (const [path, title, app] of cases) {
    const page = await open(path, { width: 360, height: 118 });
    await until(async () => (await page.locator('#title').innerText()) === title);
    await page.click('#go');
    await page.click('#no');
    await until(() => sent(page).length === 2);
    assert.deepEqual(sent(page), [['meeting_toggle_cmd', { callApp: app }], ['meeting_prompt_close', {}]], path);
    await page.close();
  }
});

test('restart prompt: now and later', async () => {
  const page = await open('restart.html', { width: 380, height: 126 });
  await page.click('#go');
  await page.click('#no');
  await until(() => sent(page).length === 2);
  assert.deepEqual(sent(page), [['restart_prompt_answer', { now: true }], ['restart_prompt_answer', { now: false }]]);
  await page.close();
});
