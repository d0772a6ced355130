// The video and files page: job lists injected as "media" events, replies stubbed; a dropped
// folder goes to the real program, which turns its media files into jobs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { openMain, seededUser, until, useSeededProgram } from '../lib/harness.mjs';

const ctx = useSeededProgram({ settings: { model_catalog: 1, onboarded: true, ui_language: 'ru' } });

const job = (id, stage, more = {}) => ({
  id, source: `https://v.example/${id}`, title: null, stage, progress: null, error: null, result: null,
  used_subtitles: false, txt: null, has_segments: false, ...more,
});
const LONG = 'а'.repeat(1500);
const JOBS = [
  job(1, 'done', { title: 'Ролик <b>1</b>', result: LONG + 'б', has_segments: true, txt: '/tmp/r.txt' }),
  job(2, 'transcribing', { progress: 0.426 }),
  job(3, 'done', { title: 'Ровно', result: LONG }),
  job(4, 'failed', { error: 'Не получилось' }),
];

const cards = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('#jobs .job')].map((c) => ({
      id: Number(c.dataset.job),
      name: c.querySelector('.t').textContent,
      status: c.querySelector('.t + .h').textContent,
      text: c.querySelector('.job-text')?.textContent ?? null,
      buttons: [...c.querySelectorAll('.job-acts button')].map((b) => b.textContent),
    })),
  );

test('jobs: header counts, newest first, stage texts, the 1500-character cut and the actions offered', async () => {
  const page = await openMain(ctx.browser.context, ctx.program.address, { stubs: { media_cancel: null, media_remove: null } });
  await page.click('.nav[data-go="media"]');
  assert.equal(await page.locator('#jobsHead').isVisible(), false);
  page.sendEvent('media', JOBS);
  await until(async () => (await cards(page)).length === 4);
  assert.equal(await page.locator('#jobsCount').innerText(), 'Готово 2 из 4');
  const list = await cards(page);
  assert.deepEqual(list.map((c) => c.id), [4, 3, 2, 1]);
  assert.deepEqual(list.map((c) => c.status), ['Не получилось', 'Готово, текст сохранён в историю', 'Распознаю… 43%', 'Готово · текст и субтитры рядом с файлом']);
  assert.equal(list[2].name, 'https://v.example/2');
  assert.equal(list[3].name, 'Ролик <b>1</b>');
  assert.equal(list[1].text, LONG);
  assert.equal(list[3].text, LONG + '…');
  assert.deepEqual(list[1].buttons, ['Скопировать', 'Сохранить .txt', 'Сделать выжимку']);
  assert.deepEqual(list[3].buttons, ['Скопировать', 'Сохранить .txt', 'Субтитры .srt', 'Для Reels и Shorts .srt', 'Показать в папке', 'Сделать выжимку']);
  assert.equal(await page.locator('#jobs .bad').count(), 1);

  await page.click('[data-job="2"] .x-btn');
  await page.click('[data-job="4"] .x-btn');
  const closes = page.calls.filter((c) => c.cmd === 'media_cancel' || c.cmd === 'media_remove').map((c) => [c.cmd, c.args]);
  assert.deepEqual(closes, [['media_cancel', { id: 2 }], ['media_remove', { id: 4 }]]);
  assert.deepEqual(page.consoleErrors, []);
  await page.close();
});

test('summary progress and translations land under the job and survive redraws', async () => {
  const page = await openMain(ctx.browser.context, ctx.program.address, { stubs: { media_translate: 'Hello' } });
  await page.click('.nav[data-go="media"]');
  page.sendEvent('media', [job(7, 'done', { result: 'Привет' })]);
  await until(async () => (await cards(page)).length === 1);
  const extraText = () => page.evaluate(() => document.querySelector('.job-extra')?.textContent ?? null);
  page.stubs.media_summarize = 'Итог';
  await page.click('[data-job="7"] .job-acts button:has-text("Сделать выжимку")');
  await until(async () => (await extraText()) === 'Итог');
  page.sendEvent('ai-progress', [7, 'Собираю выжимку…']);
  await until(async () => (await extraText()) === 'Собираю выжимку…');
  page.sendEvent('media', [job(7, 'done', { result: 'Привет' })]);
  await new Promise((r) => setTimeout(r, 100));
  assert.equal(await extraText(), 'Собираю выжимку…');
  for (let i = 0; i < 2; i++) {
    await page.selectOption('[data-job="7"] select', 'de');
    await until(async () => (await extraText()) === 'Hello');
    assert.equal(await page.locator('[data-job="7"] select').inputValue(), '');
  }
  assert.equal(page.calls.filter((c) => c.cmd === 'media_translate').length, 2);
  await page.close();
});

test('a folder dropped on another page opens the file tab and becomes jobs', async () => {
  const folder = join(ctx.user.dataDir, '..', 'drop');
  mkdirSync(join(folder, 'sub'), { recursive: true });
  writeFileSync(join(folder, 'a.mp3'), 'x');
  writeFileSync(join(folder, 'sub', 'b.wav'), 'x');
  writeFileSync(join(folder, 'notes.txt'), 'x');
  const page = await openMain(ctx.browser.context, ctx.program.address);
  await page.click('.nav[data-go="archive"]');
  page.sendEvent('window:drag-enter', { paths: [folder] });
  await until(() => page.locator('#drop.over').count());
  page.sendEvent('window:drag-drop', { paths: [] });
  await until(async () => (await page.locator('#drop.over').count()) === 0);
  assert.equal(await page.locator('#p-archive').isVisible(), true);
  page.sendEvent('window:drag-drop', { paths: [folder] });
  await until(() => page.locator('#p-media').isVisible());
  assert.equal(await page.locator('#mt-file').isVisible(), true);
  await until(async () => (await page.evaluate(async () => (await import('/main/media.js')).mediaJobs.length)) === 2);
  const sources = await page.evaluate(async () => (await import('/main/media.js')).mediaJobs.map((j) => j.source.split('/').pop()).sort());
  assert.deepEqual(sources, ['a.mp3', 'b.wav']);
  assert.deepEqual(page.consoleErrors, []);
  await page.close();
});
