// The indicator page against the bridge test host, fed the events the host sends while a
// dictation runs: styles, the level meter's bars and timer, the busy and notice looks.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { invoke, launchBrowser, openPage, screenshot, startProgram, until } from '../lib/harness.mjs';

let host;
let browser;
let page;
let main;

before(async () => {
  host = await startProgram({ bin: process.env.MORVANE_TEST_HOST });
  browser = await launchBrowser();
  page = await openPage(browser.context, host.windows.indicator);
  await page.setViewportSize({ width: 300, height: 64 });
  main = await openPage(browser.context, host.windows.main);
  await page.waitForFunction(() => document.documentElement.dataset.lang);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const emit = (event, payload) => invoke(main, 'emit', { event, payload, to: 'indicator' });
const pill = () =>
  page.evaluate(() => {
    const el = document.getElementById('pill');
    return {
      cls: el.className,
      a: el.style.getPropertyValue('--a'),
      msg: document.getElementById('msg').textContent,
      tm: document.getElementById('tm').textContent,
      bars: [...document.querySelectorAll('#bars i')].map((b) => b.style.height),
    };
  });

test('style sets the look and the glass opacity', async () => {
  const cases = [
    [['glass', 0.7], 'pill s-glass', '0.61'],
    [['glass', 0.3], 'pill s-glass', '0.83'],
    [['glass', 2], 'pill s-glass', '0.35'],
    [['classic', 0.7], 'pill s-classic', '.92'],
    [['mini', 0.7], 'pill s-mini', '.92'],
  ];
  for (const [payload, cls, a] of cases) {
    await emit('style', payload);
    await until(async () => (await pill()).cls === cls && (await pill()).a === a);
  }
});

test('loud speech fills the arch; silence lets the bars sink; the timer counts minutes only', async () => {
  await emit('style', ['glass', 0.7]);
  await emit('phase', 1);
  for (let i = 0; i < 22; i++) await emit('level', [1, 3879.5 + i]);
  await until(async () => (await pill()).tm === '65:00');
  const loud = (await pill()).bars;
  assert.equal(loud.length, 22);
  assert.equal(loud[10], '30px');
  assert.equal(loud[0], '12px');
  await screenshot(page, 'indicator-recording');
  for (let i = 0; i < 22; i++) await emit('level', [0, 3901 + i]);
  await until(async () => (await pill()).bars.every((h) => h === '4px'));
  assert.equal((await pill()).tm, '65:22');
});

test('recognising shows the spinner; a notice shows alone and floats away when recording starts', async () => {
  await emit('phase', 2);
  await until(async () => (await pill()).cls === 'pill busy s-glass');
  assert.equal((await pill()).msg, 'Распознаю…');
  await screenshot(page, 'indicator-busy');
  await emit('notice', 'Сначала скачайте модель распознавания');
  await until(async () => (await pill()).cls === 'pill note s-glass');
  await screenshot(page, 'indicator-notice');
  // The notice's ghost lives 400 ms: an observer records it, so a slow poll cannot miss it.
  await page.evaluate(() => {
    window.ghosts = [];
    new MutationObserver((records) => {
      for (const r of records)
        for (const n of r.addedNodes) if (n.className === 'ghost') window.ghosts.push(n.textContent);
    }).observe(document.getElementById('pill'), { childList: true });
  });
  await emit('phase', 1);
  await until(async () => (await pill()).cls === 'pill s-glass');
  await until(() => page.evaluate(() => window.ghosts.length > 0));
  assert.deepEqual(await page.evaluate(() => window.ghosts), ['Сначала скачайте модель распознавания']);
  await until(async () => (await page.locator('.ghost').count()) === 0);
  // A level always returns to the recording look.
  await emit('working', 'Перевожу…');
  await until(async () => (await pill()).cls === 'pill busy s-glass');
  await emit('level', [0.2, 1]);
  await until(async () => (await pill()).cls === 'pill s-glass');
  assert.deepEqual(page.consoleErrors.filter((e) => !e.includes('ui_strings')), []);
});
