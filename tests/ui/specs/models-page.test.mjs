// The models page against the real program with seeded model files; the language-model list
// and its progress stream come from stubbed replies and injected events.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openMain, seededUser, until, useSeededProgram } from '../lib/harness.mjs';

const ctx = useSeededProgram({ settings: { model_catalog: 1, onboarded: true, ui_language: 'ru' }, 'ggml-small-q5_1.bin': 'placeholder' });

const rows = (page, card) =>
  page.evaluate((card) => [...document.querySelectorAll(`#${card} .row`)].map((r) => r.innerText.replace(/\s+/g, ' ').trim()), card);

test('seeded model files give "Использовать" / "Скачать" rows; "Использовать" saves the model', async () => {
  const page = await open();
  await page.click('.nav[data-go="ai"]');
  const list = await rows(page, 'modelsCard');
  assert.equal(list.length, 3);
  assert.ok(!/Использовать|Скачать/.test(list[0]), list[0]);
  assert.match(list[1], /^Быстрая \(Whisper Small\).*181 МБ Использовать$/);
  assert.match(list[2], /^Русская модель GigaAM-v3 \(Сбер\).*215 МБ Скачать$/);
  await page.click('[data-use="small"]');
  await until(() => ctx.user.read('settings.json').speech_model === 'small');
  assert.deepEqual(page.consoleErrors, []);
  await page.close();
});

test('a failed model download is shown on the models page', async () => {
  const page = await open({ stubs: { download_model: { err: 'Сервер моделей не отвечает' } } });
  await page.click('.nav[data-go="ai"]');
  await page.click('[data-dl="gigaam"]');
  await until(async () => (await page.locator('#modelsErr').textContent()) === 'Не получилось скачать модель: Сервер моделей не отвечает');
  assert.equal(await page.locator('#modelsErr').isVisible(), true);
  await page.close();
});

test('speech status, GigaAM row and compute-device row follow the state', async () => {
  const page = await open();
  const base = await page.evaluate(async () => (await import('/main/shared.js')).hostState);
  const settings = { ...base.settings, speech_model: 'turbo', gigaam: false };
  const giga = { downloaded: true, ready: false, size_mb: 215 };
  const cases = [
    [{ model_ready: true, downloading: null, accel: '' }, 'Готово · Точная', true, ''],
    [{ model_ready: false, model_loading: true, downloading: 'gigaam', accel: 'Процессор' }, 'Подготовка…', false, 'Распознавание: Процессор'],
    [{ model_ready: false, model_loading: false, downloading: 'small', accel: 'Видеокарта RTX <b>' }, 'Скачиваю…', false, 'Распознавание: Видеокарта RTX <b>'],
    [{ model_ready: false, model_loading: false, downloading: null, accel: 'Видеокарта' }, 'Не скачана', false, 'Распознавание: Видеокарта'],
  ];
  for (const [view, status, ok, accel] of cases) {
    page.sendEvent('state', { ...view, settings, gigaam: giga });
    await until(async () => (await page.locator('#speechStatus').innerText()) === status);
    assert.equal(await page.locator('#speechStatus.ok').count(), ok ? 1 : 0, status);
    const list = await rows(page, 'modelsCard');
    assert.equal(list.length, accel ? 4 : 3, status);
    if (accel) assert.ok(list[3].startsWith(accel), list[3]);
    assert.match(list[2], view.downloading === 'gigaam' ? /Скачиваю…$/ : /Удалить$/, status);
  }
  assert.equal(await page.locator('#gigaOn').isChecked(), false);
  assert.equal(await page.locator('#modelsCard b').count(), 0, 'the adapter name stays text');
  await page.close();
});

const LLM = {
  models: [
    { id: 'qwen35-4b', title: 'Qwen3.5 4B', hint: 'рекомендуется', detail: 'd', file: 'a.gguf', size_text: '≈2,7 ГБ', min_ram: 8, downloaded: true },
    { id: 'qwen35-9b', title: 'Qwen3.5 9B', hint: 'максимальное качество', detail: 'd', file: 'b.gguf', size_text: '≈5,7 ГБ', min_ram: 16, downloaded: false },
    { id: 'qwen3-4b', title: 'Qwen3 4B', hint: 'прежняя модель', detail: 'd', file: 'c.gguf', size_text: '≈2,5 ГБ', min_ram: 8, downloaded: true },
  ],
  current: 'qwen35-4b',
  ready: false,
  ram_gb: 15,
  downloading: null,
};

test('the language-model list: statuses, memory note, and progress re-rendered at most every 500 ms', async () => {
  const page = await open({ stubs: { llm_info: LLM, llm_select: null } });
  await page.click('.nav[data-go="ai"]');
  await page.click('[data-aitab="llm"]');
  await until(async () => (await page.locator('#llmStatus').innerText()) === 'Готово · Qwen3.5 4B');
  const list = await rows(page, 'llmList');
  assert.match(list[0], /Готовлю… Удалить$/);
  assert.match(list[1], /нужно от 16 ГБ памяти — на этом компьютере может работать медленно Скачать$/);
  assert.ok(!list[2].includes('медленно'));
  assert.match(list[2], /Использовать Удалить$/);

  // A stream of progress events: the list may redraw only twice a second.
  await page.evaluate(() => {
    window.renders = 0;
    new MutationObserver(() => window.renders++).observe(document.getElementById('llmList'), { childList: true });
  });
  const started = Date.now();
  for (let i = 1; i <= 30; i++) {
    page.sendEvent('llm-progress', ['qwen35-9b', i / 100]);
    await new Promise((r) => setTimeout(r, 50));
  }
  await new Promise((r) => setTimeout(r, 100));
  const renders = await page.evaluate(() => window.renders);
  // A busy machine stretches the stream: the bound follows the time it really took.
  const most = Math.floor((Date.now() - started) / 500) + 1;
  assert.ok(renders >= 2 && renders <= most, `renders: ${renders} (at most ${most})`);
  assert.match(await page.locator('#llmStatus').innerText(), /^Скачиваю… \d+%$/);
  assert.match((await rows(page, 'llmList'))[1], /Скачиваю… \d+%$/);
  page.sendEvent('llm-progress', ['', 1]);
  await until(async () => (await page.locator('#llmStatus').innerText()) === 'Готово · Qwen3.5 4B');

  await page.click('[data-luse="qwen3-4b"]');
  await until(() => page.calls.some((c) => c.cmd === 'llm_select' && c.args.id === 'qwen3-4b'));
  assert.deepEqual(page.consoleErrors, []);
  await page.close();
});

function open(options) {
  return openMain(ctx.browser.context, ctx.program.address, options);
}
