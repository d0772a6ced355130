// The main page against the real program with a seeded data folder, driven as a user would:
// clicks, typing and key presses, then the page and the data files are read back.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openMain, seededUser, startProgram, until, untilStateDrawn } from '../lib/harness.mjs';

const NOW = Math.floor(Date.now() / 1000);
const HISTORY = [
  { date: NOW - 10, text: 'Купить <b>молоко</b> & хлеб', seconds: 5, source: 'note' },
  { date: NOW - 20, text: 'Это проверка связи', seconds: 3, source: 'dictation', title: 'Правка' },
  { date: NOW - 30, text: 'Расшифровка ролика', seconds: 600, source: 'link', title: 'Видео про ПРОВЕРКУ' },
  ...Array.from({ length: 18 }, (_, i) => ({
    date: NOW - 3 * 86400 - i * 60,
    text: `Диктовка номер ${i}`,
    seconds: 2,
    source: 'dictation',
  })),
];
const RULE = { exe: 'telegram.exe', name: 'Telegram', lowercase_start: true, no_trailing_period: true, language: 'xx', mode: 'nope' };

let user;
let program;
let browser;

before(async () => {
  user = seededUser({
    files: {
      settings: { model_catalog: 1, onboarded: true, ui_language: 'ru' },
      history: HISTORY,
      dictionary: [{ from: 'мор вейн', to: 'Morvane' }],
      snippets: [],
      'app-rules': [RULE],
    },
  });
  program = await startProgram({ env: user.dirs });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await program?.stop();
  user?.remove();
});

const open = (options) => openMain(browser.context, program.address, options);
const settings = () => user.read('settings.json');
const text = (page, selector) => page.locator(selector).innerText();
const shown = (page) =>
  page.evaluate(() => ({
    sections: [...document.querySelectorAll('.page.on')].map((p) => p.id),
    nav: [...document.querySelectorAll('.nav.on')].map((b) => b.dataset.go),
    account: document.getElementById('acct').classList.contains('on'),
  }));

test('navigation shows one section and marks its item; "go" from the host does the same', async () => {
  const page = await open();
  await page.click('.nav[data-go="dictation"]');
  assert.deepEqual(await shown(page), { sections: ['p-dictation'], nav: ['dictation'], account: false });
  const cases = [
    ['about', { sections: ['p-about'], nav: ['basics'], account: false }],
    ['account', { sections: ['p-account'], nav: [], account: true }],
    ['nowhere', { sections: [], nav: [], account: false }],
    ['archive', { sections: ['p-archive'], nav: ['archive'], account: false }],
  ];
  for (const [id, expected] of cases) {
    page.sendEvent('go', id);
    await until(async () => (await shown(page)).sections.join() === expected.sections.join());
    assert.deepEqual(await shown(page), expected, id);
  }
  assert.deepEqual(page.consoleErrors, []);
  await page.close();
});

test('the status line follows the state; download progress reaches the banner and the bar', async () => {
  const page = await open();
  const base = await page.evaluate(async () => (await import('/main/shared.js')).hostState);
  const cases = [
    [{ phase: 1, model_ready: false }, 'Слушаю…', 'rec'],
    [{ phase: 2, model_ready: true }, 'Распознаю…', ''],
    [{ phase: 0, downloading: 'turbo', model_ready: false }, 'Скачиваю модель…', 'warn'],
    [{ downloading: null, model_loading: true }, 'Подготавливаю модель…', ''],
    [{ model_loading: false, model_ready: true, settings: { ...base.settings, private_mode: true } }, 'Готов · приватно', ''],
    [{ model_ready: false, settings: base.settings }, 'Нет модели', 'warn'],
  ];
  for (const [view, expected, cls] of cases) {
    page.sendEvent('state', view);
    await until(async () => (await text(page, '#statusText')) === expected);
    const classes = await page.locator('#status').getAttribute('class');
    assert.equal(classes.replace('status', '').trim(), cls, expected);
  }
  page.sendEvent('state', { downloading: 'turbo' });
  page.sendEvent('model-progress', ['turbo', 0.4567]);
  await until(async () => (await text(page, '#banner')) === 'Скачиваю модель распознавания… 46%');
  assert.equal(await page.evaluate(() => document.getElementById('onbBar').style.width), '46%');
  await page.close();
});

test('without a tray panel the sidebar offers quitting, which asks the host to quit', async () => {
  const page = await open({ stubs: { quit_app: null } });
  const quit = page.locator('#quitApp');
  assert.equal(await quit.isVisible(), false, 'hidden while the tray icon is seen');
  page.sendEvent('state', { tray: false });
  await until(() => quit.isVisible());
  assert.equal(await quit.innerText(), 'Выйти из Morvane');
  await quit.click();
  await until(() => page.calls.some((c) => c.cmd === 'quit_app'));
  page.sendEvent('state', { tray: true });
  await until(async () => !(await quit.isVisible()));
  await page.close();
});

test('hot-key capture: a modifier is needed, Escape cancels, the chord is saved and shown', async () => {
  const page = await open();
  await page.click('.nav[data-go="dictation"]');
  const button = page.locator('[data-hk="hotkey_translate"]');
  await button.click();
  assert.equal(await button.innerText(), 'Нажмите сочетание…');
  assert.match(await button.getAttribute('class'), /\bwait\b/);
  await page.keyboard.press('Control');
  assert.equal(await button.innerText(), 'Нажмите сочетание…');
  await page.keyboard.press('Space');
  assert.equal(await button.innerText(), 'Нужна клавиша-модификатор (Ctrl, Alt, Shift)');
  await page.keyboard.press('Escape');
  assert.equal(await button.innerText(), 'Ctrl + Alt + T');
  assert.doesNotMatch(await button.getAttribute('class'), /\bwait\b/);
  await button.click();
  await page.keyboard.press('Control+Alt+KeyK');
  await until(() => settings().hotkey_translate === 'Ctrl+Alt+K');
  await until(async () => (await button.innerText()) === 'Ctrl + Alt + K');

  // Physical keys, whatever the layout; F-keys need no modifier.
  const cases = [
    [{ key: 'ф', code: 'KeyA', ctrlKey: true, altKey: true }, 'Ctrl+Alt+A'],
    [{ key: 'F12', code: 'F12' }, 'F12'],
    [{ key: 'A', code: 'KeyA', shiftKey: true }, 'Shift+A'],
    [{ key: '1', code: 'Digit1', ctrlKey: true, shiftKey: true, metaKey: true }, 'Ctrl+Shift+Super+1'],
  ];
  const prompt = page.locator('[data-hk="hotkey_prompt"]');
  for (const [init, expected] of cases) {
    await prompt.click();
    await page.evaluate((i) => window.dispatchEvent(new KeyboardEvent('keydown', { ...i, bubbles: true, cancelable: true })), init);
    await until(() => settings().hotkey_prompt === expected);
  }
  await until(async () => (await prompt.innerText()) === 'Ctrl + Shift + Win + 1');
  assert.equal(await text(page, '#hkErr'), '');

  // The main chord: capture cannot make Ctrl+Win; its own button restores it.
  assert.equal(await page.locator('#hkWin').isVisible(), false);
  await page.locator('[data-hk="hotkey"]').click();
  await page.keyboard.press('Control+Shift+KeyD');
  await until(() => settings().hotkey === 'Ctrl+Shift+D');
  await page.locator('#hkWin').waitFor({ state: 'visible' });
  await page.click('#hkWin');
  await until(() => settings().hotkey === 'Ctrl+Win');
  await page.locator('#hkWin').waitFor({ state: 'hidden' });

  // "✕" empties a hot key.
  await page.click('[data-clear="hotkey_prompt"]');
  await until(() => settings().hotkey_prompt === '');
  await until(async () => (await prompt.innerText()) === 'Не задано');
  await page.close();
});

test('a rejected save shows its text in the hot-key error line, whatever page made it', async () => {
  const page = await open({ stubs: { save_settings: { err: 'Не удалось назначить «{}»: {}' } } });
  await page.click('.nav[data-go="wincmd"]');
  await page.click('#p-wincmd .sw');
  await until(async () => (await page.locator('#hkErr').textContent()) === 'Не удалось назначить «{}»: {}');
  await page.close();
});

test('Ctrl+Win pressed in the window is passed on once, and released on key up or blur', async () => {
  const page = await open({ stubs: { window_hotkey: null } });
  const sent = () => page.calls.filter((c) => c.cmd === 'window_hotkey').map((c) => c.args.down);
  await page.keyboard.down('Control');
  await page.keyboard.down('Meta');
  await page.keyboard.down('Meta'); // a key repeat
  await page.keyboard.up('Meta');
  await page.keyboard.up('Control');
  await until(() => sent().length === 2);
  assert.deepEqual(sent(), [true, false]);
  await page.keyboard.down('Meta');
  await page.keyboard.down('Control');
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await page.keyboard.up('Control');
  await page.keyboard.up('Meta');
  await until(() => sent().length === 4);
  assert.deepEqual(sent(), [true, false, true, false]);
  // Nothing while a hot-key button captures.
  await page.click('.nav[data-go="dictation"]');
  await page.locator('[data-hk="hotkey_edit"]').click();
  await page.keyboard.down('Control');
  await page.keyboard.down('Meta');
  await page.keyboard.up('Meta');
  await page.keyboard.up('Control');
  await page.keyboard.press('Escape');
  await page.waitForTimeout(200);
  assert.equal(sent().length, 4);
  await page.close();
});

test('quick successive saves keep each other; a free-text field saves once, 600 ms after typing', async () => {
  const page = await open();
  await page.click('.nav[data-go="dictation"]');
  await page.locator('[data-set="translate_always"] + span').click();
  await page.locator('[data-set="cmd_send"]').evaluate((box) => box.click());
  await page.locator('[data-set="boost_mic"]').evaluate((box) => box.click());
  await until(() => settings().translate_always && settings().boost_mic && !settings().cmd_send);

  await page.click('[data-fold="accuracy"] .fold-h');
  await until(() => settings().page_folds.includes('accuracy:1'));
  const saves = () => page.calls.filter((c) => c.cmd === 'save_settings').length;
  const before = saves();
  await page.locator('#vocab').pressSequentially('Kling, Morvane', { delay: 30 });
  // A state while the field has the focus leaves it alone.
  page.sendEvent('state', { settings: { ...(await page.evaluate(async () => (await import('/main/shared.js')).hostState.settings)), vocabulary: 'чужое' } });
  await until(() => settings().vocabulary === 'Kling, Morvane');
  await page.waitForTimeout(700);
  assert.equal(saves() - before, 1);
  assert.equal(await page.locator('#vocab').inputValue(), 'Kling, Morvane');

  // Folds keep the state the user gave them.
  await page.click('[data-fold="lang"] .fold-h');
  await page.reload();
  await untilStateDrawn(page);
  const folds = await page.evaluate(() =>
    Object.fromEntries([...document.querySelectorAll('.fold')].map((f) => [f.dataset.fold, f.classList.contains('open')])));
  assert.deepEqual(folds, { lang: false, keys: true, indicator: false, mic: false, commands: false, style: false, accuracy: true, notes: false });
  await page.close();
});

test('folds survive a restart of the program, and the page keeps nothing in its local storage', async () => {
  const own = seededUser({ files: { settings: { model_catalog: 1, onboarded: true, ui_language: 'ru' } } });
  const foldsOf = (page) =>
    page.evaluate(() => Object.fromEntries([...document.querySelectorAll('.fold')].map((f) => [f.dataset.fold, f.classList.contains('open')])));
  const openDictation = async (running) => {
    const page = await openMain(browser.context, running.address);
    await page.click('.nav[data-go="dictation"]');
    return page;
  };
  let running = await startProgram({ env: own.dirs });
  try {
    let page = await openDictation(running);
    await page.click('[data-fold="keys"] .fold-h');
    await page.click('[data-fold="mic"] .fold-h');
    await until(() => own.read('settings.json').page_folds === 'lang:1,keys:0,indicator:0,mic:1,commands:0,style:0,accuracy:0,notes:0');
    const left = await foldsOf(page);
    assert.equal(await page.evaluate(() => localStorage.length), 0);
    await page.close();
    await running.stop();

    running = await startProgram({ env: own.dirs });
    page = await openDictation(running);
    assert.deepEqual(await foldsOf(page), left);
    assert.equal(await page.locator('[data-fold="mic"] .fold-h').getAttribute('aria-expanded'), 'true');
    assert.equal(await page.locator('[data-fold="keys"] .fold-h').getAttribute('aria-expanded'), 'false');
    await page.close();
  } finally {
    await running.stop();
    own.remove();
  }
});

test('history: count line, search, kinds, literal texts, removal, private mode and clearing', async () => {
  const page = await open();
  await page.click('.nav[data-go="archive"]');
  await until(async () => (await text(page, '#histSub')) === 'Всё, что вы надиктовали и расшифровали: 21 запись');
  const items = () => page.locator('#hist .hist .text').allInnerTexts();
  assert.equal((await items()).length, 21);
  assert.deepEqual(await page.locator('#hist .day').allInnerTexts().then((d) => d[0]), 'Сегодня');
  // Markup in a text stays text.
  assert.equal((await items())[0], 'Купить <b>молоко</b> & хлеб');
  assert.equal(await page.locator('#hist .text b').count(), 0);

  const search = async (query, expected) => {
    await page.fill('#histSearch', query);
    await until(async () => JSON.stringify(await items()) === JSON.stringify(expected));
  };
  await search('  ПРОВЕРК  ', ['Это проверка связи', 'Расшифровка ролика']);
  await search('   ', await page.evaluate(async () => (await import('/main/home.js')).historyEntries.map((e) => e.text)));
  await page.click('[data-hk-kind="media"]');
  await until(async () => (await items()).length === 1);
  await search('нет такого', []);
  assert.equal(await text(page, '#hist'), 'По этому запросу ничего нет.');
  await page.fill('#histSearch', '');
  await page.click('[data-hk-kind="all"]');

  await page.locator('#hist .hist', { hasText: 'Это проверка связи' }).getByText('Убрать из истории').click();
  await until(() => user.read('history.json').length === 20);
  await until(async () => (await text(page, '#histSub')).endsWith(': 20 записей'));

  await page.evaluate(async () => {
    await (await import('/main/shared.js')).save({ private_mode: true });
    (await import('/main/home.js')).loadHistory();
  });
  await until(async () => (await text(page, '#histSub')).endsWith(': Не сохраняю'));
  page.once('dialog', (d) => d.accept());
  await page.click('#clearHist');
  await until(() => user.read('history.json').length === 0);
  await until(async () => (await text(page, '#hist')) === 'Приватный режим: диктовки не сохраняются');
  await page.evaluate(async () => {
    await (await import('/main/shared.js')).save({ private_mode: false });
    (await import('/main/home.js')).loadHistory();
  });
  await until(async () => (await text(page, '#histSub')).endsWith(': 0 записей'));
  assert.equal(await text(page, '#hist'), 'Пока пусто. Надиктуйте что-нибудь, и оно появится здесь.');
  await page.close();
});

test('vocabulary: a rule without a heard form, markup shown literally, spoken rules kept', async () => {
  const page = await open();
  await page.click('.nav[data-go="vocabulary"]');
  const rows = () => page.locator('#dictList .lib').allTextContents();
  await until(async () => (await rows()).length === 1);
  const add = async (from, to) => {
    await page.fill('#dictFrom', from);
    await page.fill('#dictTo', to);
    await page.click('#dictAdd');
  };
  await add('только слышится', '  ');
  assert.equal(await page.locator('#dictFrom').inputValue(), 'только слышится');
  await page.locator('#dictTo').press('Enter');
  await add('', '  <i>Kling</i> ');
  await until(() => user.read('dictionary.json').length === 2);
  // A rule remembered by voice meanwhile: the page's copy does not have it.
  await page.evaluate(() =>
    HostBridge.core.invoke('get_library').then((l) =>
      HostBridge.core.invoke('save_library', { replacements: [...l.replacements, { from: 'нано банана', to: 'Nano Banana' }] })));
  await add(' гит хаб ', 'GitHub');
  await until(() => user.read('dictionary.json').length === 4);
  assert.deepEqual(user.read('dictionary.json'), [
    { from: 'мор вейн', to: 'Morvane' },
    { from: '', to: '<i>Kling</i>' },
    { from: 'нано банана', to: 'Nano Banana' },
    { from: 'гит хаб', to: 'GitHub' },
  ]);
  await until(async () => (await rows()).length === 4);
  assert.equal((await rows())[1], ' → <i>Kling</i>');
  assert.equal(await page.locator('#dictList i').count(), 0);

  // Removing the second of two equal rows removes one of them.
  await add('', 'Same');
  await add('', 'Same');
  await until(() => user.read('dictionary.json').length === 6);
  await page.locator('#dictList .row').nth(5).getByText('Удалить').click();
  await until(() => user.read('dictionary.json').length === 5);
  for (let i = 4; i >= 0; i--) await page.locator('#dictList .row').nth(i).getByText('Удалить').click();
  await until(() => user.read('dictionary.json').length === 0);
  assert.equal(await text(page, '#dictList'), 'Правил пока нет');
  await page.close();
});

test('snippets: the trigger is trimmed, the text stored exactly as typed', async () => {
  const page = await open();
  await page.click('.nav[data-go="snippets"]');
  await until(async () => (await text(page, '#snipList')) === 'Шаблонов пока нет');
  await page.fill('#snipTrigger', 'пусто');
  await page.fill('#snipText', '  \n ');
  await page.click('#snipAdd');
  await page.fill('#snipTrigger', '  мой адрес ');
  await page.fill('#snipText', '  Москва, <Тверская> 1\n  подъезд 2  ');
  await page.click('#snipAdd');
  await until(() => user.read('snippets.json').length === 1);
  assert.deepEqual(user.read('snippets.json'), [{ trigger: 'мой адрес', text: '  Москва, <Тверская> 1\n  подъезд 2  ' }]);
  assert.equal(await page.locator('#snipList .snip').textContent(), '  Москва, <Тверская> 1\n  подъезд 2  ');
  assert.equal(await page.locator('#snipList b').textContent(), '«мой адрес»');
  await page.close();
});

test('per-application rules: unknown values show the first choice, add, change, remove', async () => {
  let page = await open();
  await page.click('.nav[data-go="dictation"]');
  await page.click('[data-fold="style"] .fold-h');
  // No other program has a window here: the list offers nothing to add, the rules still work.
  await until(async () => (await page.locator('#ruleApp option').allTextContents()).length === 1);
  assert.equal(await text(page, '#ruleErr'), '');
  // The rules load on their own request: wait for the stored rule's two selects.
  await until(async () => (await page.locator('#rulesList select').count()) === 2);
  const selects = await page.locator('#rulesList select').evaluateAll((s) => s.map((x) => x.selectedOptions[0].textContent));
  assert.deepEqual(selects, ['Язык как в настройках', 'Режим как выбрано']);
  await page.close();

  const apps = [
    { exe: 'slack.exe', name: 'Slack <b>' },
    { exe: 'telegram.exe', name: 'Telegram' },
  ];
  page = await open({ stubs: { running_apps: apps } });
  await page.click('.nav[data-go="dictation"]');
  const options = () => page.locator('#ruleApp option').allTextContents();
  await until(async () => (await options()).length === 2);
  assert.deepEqual(await options(), ['Добавить приложение…', 'Slack <b> (slack.exe)']);
  await page.selectOption('#ruleApp', 'slack.exe');
  await until(() => user.read('app-rules.json').length === 2);
  assert.deepEqual(user.read('app-rules.json')[1], { exe: 'slack.exe', name: 'Slack <b>', lowercase_start: true, no_trailing_period: true, language: '', mode: '' });
  await until(async () => (await options()).length === 1);
  const slack = page.locator('#rulesList .rule').nth(1);
  await slack.getByText('с маленькой буквы').click();
  await slack.locator('select').first().selectOption('en');
  await until(() => user.read('app-rules.json')[1].language === 'en' && !user.read('app-rules.json')[1].lowercase_start);
  // The untouched rule keeps its stored values.
  assert.deepEqual(user.read('app-rules.json')[0], RULE);
  await page.locator('#rulesList .rule').first().getByText('Удалить').click();
  await until(() => user.read('app-rules.json').length === 1);
  await until(async () => (await options()).includes('Telegram (telegram.exe)'));
  await page.close();
});

test('themes follow the colour scheme live; a swatch saves the theme', async () => {
  const page = await open();
  await page.click('.nav[data-go="basics"]');
  const look = () => page.evaluate(() => [document.documentElement.dataset.mode, document.documentElement.dataset.theme]);
  await page.emulateMedia({ colorScheme: 'light' });
  await until(async () => (await look())[0] === 'light');
  await page.emulateMedia({ colorScheme: 'dark' });
  await until(async () => (await look())[0] === 'dark');
  await page.click('[data-theme-id="ocean"]');
  await until(() => settings().theme === 'ocean');
  await until(async () => (await look())[1] === 'ocean');
  assert.equal(await page.locator('#themes .on').getAttribute('data-theme-id'), 'ocean');
  const accent = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--accent').trim());
  assert.equal(accent.toLowerCase(), '#5b9bff');
  await page.selectOption('#appearance', 'light');
  await until(async () => (await look())[0] === 'light');
  await page.evaluate(async () => (await import('/main/shared.js')).save({ appearance: 'system', theme: 'graphite' }));
  await page.close();
});
