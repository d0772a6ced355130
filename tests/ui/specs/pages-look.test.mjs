// The first-run overlay on a fresh data folder, every text of the main page in all seven
// languages, and screenshots of each page at the main window's size in light and dark (written
// to the build folder's "ui-screens").
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { openMain, screenshot, until, untilStateDrawn, useBrowser, withSeededProgram } from '../lib/harness.mjs';

const PAGES = ['start', 'notes', 'archive', 'dictation', 'vocabulary', 'snippets', 'wincmd', 'basics'];
const LANGUAGES = ['en', 'de', 'es', 'fr', 'ja', 'pt-BR', 'zh-Hans'];

const shared = useBrowser();

test('first run: choose and download a model, the failure shown; then the steps and the skip', async () => {
  const seed = { files: { settings: { model_catalog: 1, ui_language: 'ru' } }, model: false };
  await withSeededProgram(seed, async (program, user) => {
    const page = await openMain(shared.browser.context, program.address, {
      stubs: { download_model: { err: 'Сервер моделей не отвечает' } },
    });
    assert.equal(await page.locator('#onb').isVisible(), true);
    assert.equal(await page.locator('#onbPick').isVisible(), true);
    const marked = () => page.locator('#onbModels .on').getAttribute('data-om');
    assert.equal(await marked(), 'turbo');
    assert.deepEqual(await page.locator('#onbModels .model b').allTextContents(),
      ['Точная (Whisper Large v3 Turbo)', 'Быстрая (Whisper Small)']);
    await page.click('[data-om="small"]');
    assert.equal(await marked(), 'small');
    assert.match(await page.locator('[data-om="small"] .h').textContent(), / · 181 МБ$/);
    for (const mode of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: mode });
      await screenshot(page, `onboarding-download-${mode}`);
    }
    await page.click('#onbGo');
    await until(async () => (await page.locator('#onbErr').textContent()) === 'Не получилось скачать модель: Сервер моделей не отвечает');
    assert.deepEqual(page.calls.find((c) => c.cmd === 'download_model').args, { id: 'small' });
    await page.selectOption('#onbLang', 'en');
    await until(() => user.read('settings.json').speech_lang === 'en');
    await page.close();

    // The model file is there now: the steps screen, with the microphone question answered.
    writeFileSync(join(user.dataDir, 'ggml-small-q5_1.bin'), 'placeholder');
    const steps = await openMain(shared.browser.context, program.address, { stubs: { mic_access: 'denied' } });
    await steps.locator('#onbSteps').waitFor({ state: 'visible' });
    await until(async () => (await steps.locator('#onbMicBtn').isVisible()));
    assert.match(await steps.locator('#onbMicH').textContent(), /^Система не даёт доступа к микрофону/);
    assert.equal(await steps.locator('#onbKey').textContent(), 'Ctrl + Win');
    assert.equal(await steps.locator('#onbDone').textContent(), 'Пропустить');
    for (const mode of ['light', 'dark']) {
      await steps.emulateMedia({ colorScheme: mode });
      await screenshot(steps, `onboarding-steps-${mode}`);
    }
    await steps.click('#onbMicBtn');
    await until(() => steps.calls.some((c) => c.cmd === 'open_url' && c.args.url === 'ms-settings:privacy-microphone'));
    await steps.click('#onbDone');
    await until(() => user.read('settings.json').onboarded === true);
    await steps.locator('#onb').waitFor({ state: 'hidden' });
    await steps.close();
  });
});

test('the note button reaches the dictation: without a model it answers null', async () => {
  const seed = { files: { settings: { model_catalog: 1, ui_language: 'ru' } } };
  await withSeededProgram(seed, async (program) => {
    const page = await openMain(shared.browser.context, program.address);
    // Not onboarded: the steps ask for the microphone (mic_access is built and answers).
    await page.click('#onbDone');
    await page.locator('#onb').waitFor({ state: 'hidden' });
    await page.click('.nav[data-go="notes"]');
    await page.click('#newNote');
    assert.equal(await page.evaluate(() => HostBridge.core.invoke('toggle_note')), null);
    assert.equal(await page.locator('#noteErr').textContent(), '');
    await page.close();
  });
});

// Texts of the page that hold a Cyrillic letter and are no translation, outside user data and
// names kept as written.
function cyrillicTexts(translations) {
  const ok = new Set(translations);
  const USER_DATA = '#hist, #notesList, #recent, #dictList, #snipList, #rulesList, #ruleApp, #mic-sel, [translate="no"], script, style';
  const found = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.nodeValue.trim();
    if (/[А-Яа-яЁё]/.test(text) && !ok.has(text) && !node.parentElement.closest(USER_DATA)) found.push(text);
  }
  document.querySelectorAll('[placeholder], [title]').forEach((el) => {
    for (const name of ['placeholder', 'title']) {
      const value = el.getAttribute(name);
      if (value && /[А-Яа-яЁё]/.test(value) && !ok.has(value)) found.push(value);
    }
  });
  return found;
}

test('every text of the main page is translated into each of the seven languages', async () => {
  const seed = { files: { settings: { model_catalog: 1, onboarded: true } } };
  await withSeededProgram(seed, async (program) => {
    const page = await openMain(shared.browser.context, program.address);
    for (const lang of LANGUAGES) {
      await page.evaluate(async (l) => (await import('/main/shared.js')).save({ ui_language: l }), lang);
      await page.reload();
      await untilStateDrawn(page);
      assert.equal(await page.evaluate(() => I18N.lang), lang);
      // Draw the texts that only the script writes.
      await page.evaluate(async () => {
        const onboarding = await import('/main/onboarding.js');
        const { go } = await import('/main/frame.js');
        onboarding.setOnbModel('small');
        onboarding.renderOnboarding();
        onboarding.renderSteps();
        go('archive');
        go('vocabulary');
        go('start');
      });
      await page.waitForTimeout(200);
      const strings = await page.evaluate(() => HostBridge.core.invoke('ui_strings'));
      assert.deepEqual(await page.evaluate(cyrillicTexts, Object.values(strings.strings)), [], lang);
      if (lang === 'en') {
        for (const mode of ['light', 'dark']) {
          await page.emulateMedia({ colorScheme: mode });
          await screenshot(page, `start-en-${mode}`);
        }
      }
    }
    await page.close();
  });
});

test('screenshots of each page at the main window size, in light and dark', async () => {
  const now = Math.floor(Date.now() / 1000);
  const seed = {
    files: {
      settings: { model_catalog: 1, onboarded: true, ui_language: 'ru', remove_parasites: true },
      history: [
        { date: now - 40, text: 'Созвон перенесли на четверг, в 15:00. Я пришлю ссылку.', seconds: 6, source: 'dictation' },
        { date: now - 400, text: 'Идея: добавить в отчёт график по неделям', seconds: 4, source: 'note' },
        { date: now - 90000, text: 'Привет! Посмотри, пожалуйста, договор до конца дня.', seconds: 5, source: 'dictation' },
      ],
      dictionary: [{ from: 'мор вейн', to: 'Morvane' }, { from: '', to: 'Nano Banana' }],
      snippets: [{ trigger: 'мой адрес', text: 'Москва, Тверская 1\nподъезд 2' }],
      'app-rules': [{ exe: 'telegram.exe', name: 'Telegram', lowercase_start: true, no_trailing_period: true, language: '', mode: '' }],
    },
  };
  await withSeededProgram(seed, async (program) => {
    const page = await openMain(shared.browser.context, program.address, { stubs: { running_apps: [] } });
    await page.evaluate(() => document.querySelectorAll('.fold').forEach((f) => f.classList.add('open')));
    for (const mode of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: mode });
      for (const id of PAGES) {
        await page.evaluate(async (p) => (await import('/main/frame.js')).go(p), id);
        await page.waitForTimeout(250);
        await screenshot(page, `${id}-${mode}`);
      }
    }
    assert.deepEqual(page.consoleErrors, []);
    await page.close();
  });
});
