// The meetings page: status lines and the delete confirmation against a seeded meetings file,
// the record button and its ticker, the unfolded details with their actions. Meetings still
// recording or transcribing arrive as "meetings" events; commands that would open dialogs, the
// clipboard or a browser, and the recording itself, are stubbed and recorded.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openMain, screenshot, until, untilStateDrawn, useSeededProgram } from '../lib/harness.mjs';

const DAY = 1765000000;
const meeting = (id, status, more = {}) => ({
  id, date: DAY, title: `Встреча ${id}`, app: 'Встреча', duration: 0, status, lines: [], summary: null,
  me_name: 'Вы', them_name: 'Собеседник', error: null, ...more,
});
const LINES = [
  { start: 0, end: 2, speaker: 'me', text: 'Привет <b>всем</b>' },
  { start: 65.7, end: 70, speaker: 'them', text: 'Добрый день' },
];
// The file holds finished meetings only: the program would start processing the others.
const FILE = [
  meeting('4', 'done', { duration: 5400, summary: 'Итог:\nвсё решили', lines: LINES, title: 'Созвон <i>Teams</i>' }),
  meeting('5', 'done', { duration: 3599, lines: LINES }),
  meeting('6', 'failed'),
  meeting('7', 'failed', { error: 'В записи не нашлось речи', app: 'Запись' }),
];
const RUNNING = [
  meeting('1', 'recording', { app: 'Zoom' }),
  meeting('2', 'transcribing'),
  meeting('3', 'transcribing', { duration: 59.6 }),
];
const VIEW = { meetings: [...RUNNING, ...FILE], recording: null, progress: { 3: 0.456 } };
const STUBS = { meeting_export: true, meeting_ask: null };

const ctx = useSeededProgram({
  settings: { model_catalog: 1, onboarded: true, ui_language: 'ru', meeting_auto: 'off' },
  meetings: FILE,
});

async function openMeetings(stubs = {}) {
  const page = await openMain(ctx.browser.context, ctx.program.address, { stubs: { ...STUBS, ...stubs } });
  await page.click('.nav[data-go="meetings"]');
  return page;
}

const cards = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('#meetList .meet')].map((c) => ({
      id: c.dataset.meeting,
      title: c.querySelector('.meet-head .t').textContent,
      line: c.querySelector('.meet-head .h').textContent,
      bad: c.querySelector('.meet-head .h').classList.contains('bad'),
      bar: c.querySelector('.lbar > span')?.style.width ?? null,
      fold: c.querySelector('.meet-fold').textContent,
      buttons: [...c.querySelectorAll('.meet-acts button')].map((b) => b.textContent),
    })),
  );

const ids = async (page) => (await cards(page)).map((c) => c.id).join('');
const stored = (id) => ctx.user.read('meetings.json').find((m) => m.id === id);

const sent = (page, ...names) => page.calls.filter((c) => names.includes(c.cmd)).map((c) => [c.cmd, c.args]);

test('status lines: date, application, duration and status; the bar only with progress', async () => {
  const page = await openMeetings();
  await until(async () => (await ids(page)) === '4567');
  page.sendEvent('meetings', VIEW);
  await until(async () => (await ids(page)) === '1234567');
  const list = await cards(page);
  const date = list[0].line.split(' · ')[0];
  assert.match(date, /^\d{1,2} декабря.*\d\d:\d\d$/);
  assert.deepEqual(list.map((c) => c.line.slice(date.length + 3)), [
    'Zoom · Идёт запись',
    'Встреча · Расшифровываю…',
    'Встреча · 60 с · Расшифровываю… 46%',
    'Встреча · 1,5 ч · Готово · есть выжимка',
    'Встреча · 60 мин · Готово',
    'Встреча · Не получилось',
    'Запись · В записи не нашлось речи',
  ]);
  assert.deepEqual(list.map((c) => c.bar), [null, null, '46%', null, null, null, null]);
  assert.deepEqual(list.map((c) => c.bad), [false, false, false, false, false, true, true]);
  assert.equal(list[3].title, 'Созвон <i>Teams</i>');
  assert.equal(await page.locator('#meetList i').count(), 0);
  assert.equal(await page.locator('#meetAuto').inputValue(), 'off');
  assert.equal(await page.locator('#meetBtn').textContent(), 'Записать встречу');
  assert.deepEqual(page.consoleErrors, []);
  await page.close();
});

test('no meetings: the single empty card; a "meetings" event redraws only while the page is shown', async () => {
  const page = await openMeetings({ meetings_list: { meetings: [], recording: null, progress: {} } });
  await until(() => page.locator('#meetList .empty').count());
  assert.equal(await page.locator('#meetList').innerText(), 'Встреч пока нет. Начните запись или откройте готовую запись звонка');
  await page.click('.nav[data-go="start"]');
  page.sendEvent('meetings', VIEW);
  await until(() => page.evaluate(async () => (await import('/main/meetings.js')).meetingsView.meetings.length === 7));
  assert.equal(await page.locator('#meetList .empty').count(), 1);
  // Opening the page fetches the list again: the host's list wins over the one kept.
  delete page.stubs.meetings_list;
  await page.click('.nav[data-go="meetings"]');
  await until(async () => (await ids(page)) === '4567');
  await page.close();
});

test('the record button: the ticker across one hour, a fresh value on return, errors', async () => {
  const recording = (s) => ({ meetings: [RUNNING[0]], recording: ['1', s], progress: {} });
  const page = await openMeetings({ meetings_list: recording(3598.4), meeting_toggle_cmd: { err: 'Не удалось начать запись: нет ни микрофона, ни звука компьютера' } });
  const label = () => page.locator('#meetBtn').textContent();
  await until(async () => (await label()) === 'Остановить запись · 59:58');
  assert.equal(await page.locator('#meetBtn.danger-btn').count(), 1);
  await until(async () => (await label()) === 'Остановить запись · 59:59');
  await until(async () => (await label()) === 'Остановить запись · 1:00:00');

  // Another page stops the count; coming back shows the host's value.
  await page.click('.nav[data-go="start"]');
  page.stubs.meetings_list = recording(4000);
  const left = await page.evaluate(async () => (await import('/main/meetings.js')).meetingsView.recording[1]);
  await page.waitForTimeout(1200);
  assert.equal(await page.evaluate(async () => (await import('/main/meetings.js')).meetingsView.recording[1]), left);
  await page.click('.nav[data-go="meetings"]');
  await until(async () => (await label()) === 'Остановить запись · 1:06:40');

  // A click sends an empty object; the label waits for the host; a refusal shows, translated.
  await page.click('#meetBtn');
  await until(async () => (await page.locator('#meetErr').textContent()) !== '');
  assert.equal(await page.locator('#meetErr').textContent(), 'Не удалось начать запись: нет ни микрофона, ни звука компьютера');
  assert.match(await label(), /^Остановить запись/);
  page.stubs.meeting_toggle_cmd = null;
  await page.click('#meetBtn');
  await until(async () => (await page.locator('#meetErr').textContent()) === '');
  assert.deepEqual(sent(page, 'meeting_toggle_cmd'), [['meeting_toggle_cmd', {}], ['meeting_toggle_cmd', {}]]);
  page.sendEvent('meetings', { meetings: [{ ...RUNNING[0], status: 'transcribing' }], recording: null, progress: {} });
  await until(async () => (await label()) === 'Записать встречу');
  assert.equal(await page.locator('#meetBtn.danger-btn').count(), 0);
  await page.close();
});

test('details: one meeting unfolded, its transcript, actions and renames kept by the host', async () => {
  const page = await openMeetings();
  await until(async () => (await ids(page)) === '4567');
  const head = (id) => page.click(`[data-meeting="${id}"] .meet-head`);
  const folds = async () => (await cards(page)).map((c) => c.fold).join('');

  await head('6');
  assert.equal(await folds(), '▼▼▲▼');
  assert.deepEqual((await cards(page))[2].buttons, ['Удалить']);
  assert.equal(await page.locator('[data-meeting="6"] .lines').innerText(), 'Не получилось');
  await head('4');
  assert.equal(await folds(), '▲▼▼▼');
  assert.deepEqual((await cards(page))[0].buttons,
    ['Пересобрать выжимку', 'Сохранить .md', '.txt', '.srt', 'Спросить ChatGPT', 'Спросить Claude', 'Удалить']);
  assert.equal(await page.locator('[data-meeting="4"] .summary').textContent(), 'Итог:\nвсё решили');
  for (const mode of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme: mode });
    await screenshot(page, `meetings-${mode}`);
  }
  const lines = await page.evaluate(() =>
    [...document.querySelectorAll('[data-meeting="4"] .ln')].map((l) => [l.className, ...[...l.children].map((c) => c.textContent)]));
  assert.deepEqual(lines, [['ln me', '0:00', 'Вы', 'Привет <b>всем</b>'], ['ln them', '1:05', 'Собеседник', 'Добрый день']]);

  for (const kind of ['.md', '.txt', '.srt']) await page.click(`[data-meeting="4"] .meet-acts button:text-matches("${kind}$")`);
  await page.click('[data-meeting="4"] .meet-acts button:has-text("Claude")');
  await page.click('[data-meeting="4"] .meet-acts button:has-text("ChatGPT")');
  assert.deepEqual(sent(page, 'meeting_export', 'meeting_ask'), [
    ['meeting_export', { id: '4', kind: 'md' }],
    ['meeting_export', { id: '4', kind: 'txt' }],
    ['meeting_export', { id: '4', kind: 'srt' }],
    ['meeting_ask', { id: '4', service: 'claude' }],
    ['meeting_ask', { id: '4', service: 'chatgpt' }],
  ]);

  // A blank title is sent, the host keeps the old one and the redraw shows it again; leaving an
  // unchanged field sends nothing.
  await page.fill('[data-mtitle="4"]', '   ');
  await page.fill('[data-mthem="4"]', 'Анна');
  await page.locator('[data-mthem="4"]').blur();
  await page.focus('[data-mme="4"]');
  await page.locator('[data-mme="4"]').blur();
  await until(() => stored('4').them_name === 'Анна');
  await until(async () => (await page.locator('[data-mtitle="4"]').inputValue()) === 'Созвон <i>Teams</i>');
  assert.equal(stored('4').title, 'Созвон <i>Teams</i>');
  assert.deepEqual(sent(page, 'meeting_rename'), [
    ['meeting_rename', { id: '4', title: '   ' }],
    ['meeting_rename', { id: '4', them: 'Анна' }],
  ]);
  assert.equal(await page.locator('[data-meeting="4"] .ln.them .who').first().textContent(), 'Анна');

  // A redraw while a name is being typed keeps the field, its text and the caret.
  await page.fill('[data-mme="4"]', 'Я сам');
  page.sendEvent('meetings', { meetings: [RUNNING[2], ...FILE], recording: null, progress: { 3: 0.5 } });
  await until(async () => (await cards(page))[0].bar === '50%');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.mme), '4');
  assert.equal(await page.locator('[data-mme="4"]').inputValue(), 'Я сам');
  await page.locator('[data-mme="4"]').blur();
  await until(() => stored('4').me_name === 'Я сам');
  assert.deepEqual(sent(page, 'meeting_rename').slice(2), [['meeting_rename', { id: '4', me: 'Я сам' }]]);

  await head('4');
  assert.equal(await folds(), '▼▼▼▼');
  assert.deepEqual(page.consoleErrors, []);
  await page.close();
});

test('summaries: a refusal from the host lands in the error line and the button comes back', async () => {
  const page = await openMeetings();
  await until(async () => (await ids(page)) === '4567');
  await page.click('[data-meeting="5"] .meet-head');
  await page.click('[data-meeting="5"] .meet-acts button:has-text("Сделать выжимку")');
  await until(async () => (await page.locator('#meetErr').textContent()) !== '');
  assert.equal(await page.locator('#meetErr').textContent(), 'Для выжимки скачайте ИИ-модуль в «ИИ и модели» или подключите «Облачный ИИ»');
  const button = page.locator('[data-meeting="5"] .meet-acts button').first();
  assert.equal(await button.textContent(), 'Сделать выжимку');
  assert.equal(await button.isEnabled(), true);
  assert.deepEqual(sent(page, 'meeting_summarize'), [['meeting_summarize', { id: '5' }]]);
  await page.close();
});

test('delete: cancelling the confirmation sends nothing, accepting deletes and folds', async () => {
  const page = await openMeetings();
  await until(async () => (await ids(page)) === '4567');
  await page.click('[data-meeting="7"] .meet-head');
  const questions = [];
  let answer = false;
  page.on('dialog', (d) => {
    questions.push(d.message());
    answer ? d.accept() : d.dismiss();
  });
  await page.click('[data-meeting="7"] .meet-acts .danger');
  assert.deepEqual(questions, ['Удалить встречу вместе с записью?']);
  await page.waitForTimeout(200);
  assert.deepEqual(sent(page, 'meeting_delete'), []);
  assert.ok(stored('7'));
  answer = true;
  await page.click('[data-meeting="7"] .meet-acts .danger');
  await until(async () => (await ids(page)) === '456');
  assert.equal(stored('7'), undefined);
  assert.equal(await page.evaluate(async () => (await import('/main/meetings.js')).openMeeting), null);
  assert.deepEqual(sent(page, 'meeting_delete'), [['meeting_delete', { id: '7' }]]);
  await page.close();
});

test('the settings card saves the call choice and the two switches', async () => {
  const page = await openMeetings();
  await page.selectOption('#meetAuto', 'always');
  await until(() => ctx.user.read('settings.json').meeting_auto === 'always');
  await page.click('label:has([data-set="meeting_auto_stop"])');
  await until(() => ctx.user.read('settings.json').meeting_auto_stop === false);

  // In English the status line's parts come translated, the hours with a decimal point.
  await page.evaluate(async () => (await import('/main/shared.js')).save({ ui_language: 'en' }));
  await page.reload();
  await untilStateDrawn(page);
  assert.equal(await page.evaluate(() => I18N.lang), 'en');
  await page.evaluate(async () => (await import('/main/frame.js')).go('meetings'));
  await until(async () => (await cards(page)).length > 0);
  assert.match((await cards(page))[0].line, / · Meeting · 1\.5 h · Done · summary ready$/);
  assert.equal(await page.locator('#meetBtn').textContent(), 'Record meeting');
  await page.close();
});
