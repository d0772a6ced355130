// A history file longer than the program keeps: the program keeps the newest 2,000 entries, and
// the home figures still count every dictation and note of the file until a save rewrites it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openMain, seededUser, startProgram, until } from '../lib/harness.mjs';

const NOW = Math.floor(Date.now() / 1000);
const KEPT = Array.from({ length: 2000 }, (_, i) => ({ date: NOW - i, text: 'раз два', seconds: 1, source: 'dictation' }));
// Past the kept list: three words a dictation or note, and a file whose words are not counted.
const OLDER = [
  { date: NOW - 2000, text: 'три слова тут', seconds: 30, source: 'note' },
  { date: NOW - 2001, text: 'не считается совсем никак', seconds: 9, source: 'file' },
  ...Array.from({ length: 4 }, (_, i) => ({ date: NOW - 86400 * (i + 2), text: 'ещё три слова', seconds: 30, source: 'dictation' })),
];

let user;
let program;
let browser;

before(async () => {
  user = seededUser({
    files: { settings: { model_catalog: 1, onboarded: true, ui_language: 'ru' }, history: [...KEPT, ...OLDER] },
  });
  program = await startProgram({ env: user.dirs });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await program?.stop();
  user?.remove();
});

const digits = async (page, id) => Number((await page.locator(`#${id}`).innerText()).replace(/\D/g, ''));

test('home figures count the entries past the kept list until the next save drops them', async () => {
  const page = await openMain(browser.context, program.address);
  const midnight = new Date().setHours(0, 0, 0, 0) / 1000;
  const counted = [...KEPT, ...OLDER].filter((e) => e.source !== 'file');
  const words = (list) => list.reduce((n, e) => n + e.text.split(' ').length, 0);
  await until(async () => (await digits(page, 'figTotal')) === words(counted));
  assert.equal(await digits(page, 'figToday'), words(counted.filter((e) => e.date >= midnight)));
  assert.equal((await page.evaluate(() => HostBridge.core.invoke('get_history'))).length, 2000);
  assert.equal(user.read('history.json').length, 2006); // the load writes nothing

  // A deletion saves the kept list alone: the older entries and their figures are gone.
  await page.evaluate((date) => HostBridge.core.invoke('delete_entry', { date, text: 'раз два' }), NOW);
  await until(() => user.read('history.json').length === 1999);
  page.sendEvent('history-changed');
  await until(async () => (await digits(page, 'figTotal')) === 2 * 1999);
  assert.deepEqual(page.consoleErrors, []);
  await page.close();
});
