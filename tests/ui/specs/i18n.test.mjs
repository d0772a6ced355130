// I18N on a page: the table handed over by `ui_strings`, the lookup order, "{}" filling, the
// plural forms per language, and the translation of markup.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { invoke, launchBrowser, openPage, startProgram } from '../lib/harness.mjs';

const RECORDS = '{} запись|{} записи|{} записей';

let host;
let browser;
let page;

before(async () => {
  host = await startProgram({ bin: process.env.MORVANE_TEST_HOST });
  browser = await launchBrowser();
  page = await openPage(browser.context, host.windows.main);
  await page.waitForFunction(() => document.documentElement.dataset.lang);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

// Makes the host answer `ui_strings` with this reply and loads it into the page.
async function useStrings(reply) {
  await invoke(page, 'set_ui_strings', { reply });
  await page.evaluate(() => I18N.load());
}

const tp = (n, key = RECORDS) => page.evaluate(([n, key]) => I18N.tp(n, key), [n, key]);

test('without ui_strings the page stays Russian', async () => {
  const state = await page.evaluate(() => ({
    lang: I18N.lang,
    locale: I18N.locale,
    attr: document.documentElement.lang,
    data: document.documentElement.dataset.lang,
  }));
  assert.deepEqual(state, { lang: 'ru', locale: 'ru-RU', attr: 'ru-RU', data: 'ru' });
  assert.ok(page.consoleErrors.some((e) => e.includes('Command ui_strings not found')));
});

test('Russian plural forms follow the last one and two digits', async () => {
  await useStrings({ lang: 'ru', strings: null, fallback: { [RECORDS]: '{} entry|{} entries' } });
  const forms = [
    [[1, 21, 31, 101], '{} запись'],
    [[2, 3, 4, 22, 104], '{} записи'],
    [[0, 5, 11, 12, 13, 14, 15, 20, 25, 111, 112, 1500], '{} записей'],
  ];
  for (const [numbers, form] of forms) {
    for (const n of numbers) assert.equal(await tp(n), form.replace('{}', String(n)), `${n}`);
  }
  assert.equal(await tp(1500), '1500 записей');
  // Russian shows the key itself even when tables are present.
  assert.equal(await page.evaluate((k) => I18N.t(k), RECORDS), RECORDS);
});

test('other languages take the forms their plural rules choose', async () => {
  await useStrings({ lang: 'en', strings: { [RECORDS]: '{} entry|{} entries' }, fallback: {} });
  assert.deepEqual([await tp(1), await tp(0), await tp(2)], ['1 entry', '0 entries', '2 entries']);
  await useStrings({ lang: 'ja', strings: { [RECORDS]: '{} 件' }, fallback: {} });
  assert.deepEqual([await tp(1), await tp(2), await tp(100)], ['1 件', '2 件', '100 件']);
  await useStrings({ lang: 'fr', strings: { [RECORDS]: '{} entrée|{} entrées' }, fallback: {} });
  assert.deepEqual([await tp(0), await tp(1), await tp(2)], ['0 entrée', '1 entrée', '2 entrées']);
});

test('lookup falls back to English, then to the key; "{}" fills left to right', async () => {
  await useStrings({
    lang: 'de',
    strings: { 'Готово': 'Fertig', 'Пусто': '' },
    fallback: { 'Готово': 'Done', 'Отмена': 'Cancel', '{} из {}': '{} of {}' },
  });
  const got = await page.evaluate(() => [
    I18N.t('Готово'),
    I18N.t('Отмена'),
    I18N.t('Неизвестно'),
    I18N.t('Пусто'),
    I18N.t('{} из {}', 3),
    I18N.t('{} из {}'),
    I18N.t('{} из {}', 1500, 2000, 'лишний'),
    I18N.lang,
    I18N.locale,
    document.documentElement.lang,
  ]);
  assert.deepEqual(got, ['Fertig', 'Cancel', 'Неизвестно', '', '3 of ', '{} of {}', '1500 of 2000', 'de', 'de-DE', 'de-DE']);
});

test('a language outside the table of locales keeps its code and formats as en-US', async () => {
  await useStrings({ lang: 'xx', strings: {}, fallback: {} });
  const got = await page.evaluate(() => [I18N.lang, I18N.locale, document.documentElement.lang,
    document.documentElement.dataset.lang]);
  assert.deepEqual(got, ['xx', 'en-US', 'xx', 'xx']);
  assert.deepEqual([await tp(1, 'a|b'), await tp(2, 'a|b')], ['a', 'b']);
});

test('apply translates Cyrillic markup texts, placeholders and titles, and twice equals once', async () => {
  await useStrings({
    lang: 'en',
    strings: { 'Привет': 'Hello', 'Поиск': 'Search', 'Подсказка': 'Hint', '0:00': 'X', 'Zoom': 'Y' },
    fallback: {},
  });
  const result = await page.evaluate(() => {
    const root = document.createElement('div');
    root.innerHTML =
      '<p>\n    Привет\n  </p>' +
      '<span translate="no">Привет <input placeholder="Поиск" title="Подсказка"></span>' +
      '<b>0:00</b><i>Zoom</i><input placeholder="Search" title="">' +
      '<style>/* Привет */</style>';
    document.body.appendChild(root);
    I18N.apply(root);
    const once = root.innerHTML;
    I18N.apply(root);
    const twice = root.innerHTML;
    const input = root.querySelector('span input');
    const out = {
      once,
      same: once === twice,
      p: root.querySelector('p').textContent,
      span: root.querySelector('span').firstChild.nodeValue,
      placeholder: [input.placeholder, input.title, input.dataset.ruplaceholder, input.dataset.rutitle],
      latin: [root.querySelector('b').textContent, root.querySelector('i').textContent],
      style: root.querySelector('style').textContent,
    };
    root.remove();
    return out;
  });
  assert.equal(result.same, true);
  assert.equal(result.p, '\n    Hello\n  ');
  assert.equal(result.span, 'Привет ');
  assert.deepEqual(result.placeholder, ['Search', 'Hint', 'Поиск', 'Подсказка']);
  assert.deepEqual(result.latin, ['0:00', 'Zoom']);
  assert.equal(result.style, '/* Привет */');
  // The remembered sources never enter the markup itself.
  assert.ok(!result.once.includes('\n    Привет'));
});
