// The home, history and notes pages: the history copy, its lists and the home figures.
import { render } from './frame.js';
import { $, copyText, date, dateTime, dur, el, errText, fmtNum, hkText, hostState, humanDur, invoke, t, timeOf, tp, words } from './shared.js';

export let historyEntries = [];
// The figures of the history file's entries past the list the program keeps.
let olderFigures = { words: 0, seconds: 0, days: [] };
let histKind = 'all';

export function renderHomeState() {
  const phase = hostState.phase;
  let title = 'Нужна модель распознавания';
  if (phase === 1) title = 'Говорите, я записываю';
  else if (phase === 2) title = 'Превращаю в текст…';
  else if (hostState.model_ready || hostState.model_loading) title = 'Говорите, а печатать буду я';
  $('homeTitle').textContent = t(title);
  $('keys').textContent = hkText(hostState.settings.hotkey);
  const mic = $('mic');
  mic.classList.toggle('on', phase === 1);
  mic.classList.toggle('busy', phase === 2);
  mic.title = t(phase === 1 ? 'Остановить' : 'Начать запись');
  const banner = $('banner');
  if (hostState.downloading) {
    banner.textContent = t('Скачиваю модель распознавания…');
    banner.hidden = false;
  } else if (!hostState.model_ready && !hostState.model_loading && hostState.models.some((m) => m.downloaded)) {
    banner.textContent = t('Выбранная модель не скачана. Откройте «ИИ и модели» и скачайте её или выберите другую.');
    banner.hidden = false;
  } else {
    banner.hidden = true;
  }
}

const SOURCE_LABELS = { file: 'файл', link: 'видео', note: 'заметка' };
const KINDS = {
  all: () => true,
  dictation: (e) => e.source === 'dictation',
  note: (e) => e.source === 'note',
  media: (e) => e.source === 'file' || e.source === 'link',
};
const counted = (e) => e.source === 'dictation' || e.source === 'note';

function filter(entries, query) {
  const q = query.trim().toLowerCase();
  if (!q) return entries;
  return entries.filter((e) => e.text.toLowerCase().includes(q) || (e.title || '').toLowerCase().includes(q));
}

function dayKey(seconds) {
  const d = new Date(seconds * 1000);
  return `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;
}

function dayHeading(seconds) {
  const key = dayKey(seconds);
  if (key === dayKey(Date.now() / 1000)) return t('Сегодня');
  if (key === dayKey(Date.now() / 1000 - 86400)) return t('Вчера');
  return date(seconds);
}

function entryItem(entry, full) {
  const meta = [full ? dateTime(entry.date) : timeOf(entry.date), dur(entry.seconds), tp(words(entry.text), '{} слово|{} слова|{} слов')];
  if (SOURCE_LABELS[entry.source]) meta.push(t(SOURCE_LABELS[entry.source]));
  if (entry.title) meta.push(entry.title);
  const body = el('div', 'hist-body');
  body.append(el('div', 'meta', meta.join(' · ')), el('div', 'text', entry.text));
  const copy = el('button', '', t('Скопировать'));
  copy.addEventListener('click', () => copyText(entry.text));
  const remove = el('button', '', t('Убрать из истории'));
  remove.addEventListener('click', () => historyChange(invoke('delete_entry', { date: entry.date, text: entry.text })));
  const acts = el('div', 'acts');
  acts.append(copy, remove);
  const item = el('div', 'hist');
  item.append(body, acts);
  return item;
}

// The list of entries, by day or in one card, or the empty text.
function listNodes(entries, emptyText, byDay) {
  if (!entries.length) return [el('div', 'empty', t(emptyText))];
  if (!byDay) {
    const card = el('div', 'card');
    card.append(...entries.map((e) => entryItem(e, true)));
    return [card];
  }
  const nodes = [];
  let card = null;
  let last = null;
  for (const entry of entries) {
    const key = dayKey(entry.date);
    if (key !== last) {
      nodes.push(el('div', 'day', dayHeading(entry.date)));
      card = el('div', 'card');
      nodes.push(card);
      last = key;
    }
    card.append(entryItem(entry, false));
  }
  return nodes;
}

function renderHistoryList() {
  const entries = filter(historyEntries.filter(KINDS[histKind]), $('histSearch').value);
  let empty = 'Пока пусто. Надиктуйте что-нибудь, и оно появится здесь.';
  if ($('histSearch').value.trim()) empty = 'По этому запросу ничего нет.';
  else if (hostState && hostState.settings.private_mode) empty = 'Приватный режим: диктовки не сохраняются';
  $('hist').replaceChildren(...listNodes(entries, empty, true));
  const count = hostState && hostState.settings.private_mode ? t('Не сохраняю') : tp(historyEntries.length, '{} запись|{} записи|{} записей');
  $('histSub').textContent = t('Всё, что вы надиктовали и расшифровали: {}', count);
}

function renderNotesList() {
  const notes = filter(
    historyEntries.filter((e) => e.source === 'note'),
    $('notesSearch').value,
  );
  const empty = 'Заметок пока нет. Нажмите «Новая заметка» или диктуйте, когда курсор не в поле ввода.';
  $('notesList').replaceChildren(...listNodes(notes, empty, false));
}

// An icon from the page's sprite: drawn, so it needs no glyph in the user's fonts.
function icon(id) {
  const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  const use = document.createElementNS('http://www.w3.org/2000/svg', 'use');
  use.setAttribute('href', '#' + id);
  svg.setAttribute('aria-hidden', 'true');
  svg.append(use);
  return svg;
}

function recentRow(entry) {
  const mark = el('span', 'copy');
  mark.append(icon('i-copy'));
  const row = el('button', 'rc');
  row.title = t('Нажмите, чтобы скопировать');
  row.append(el('span', 'time', timeOf(entry.date)), el('span', 'text', entry.text), mark);
  row.addEventListener('click', () => {
    copyText(entry.text);
    mark.replaceChildren(icon('i-done'));
    setTimeout(() => mark.replaceChildren(icon('i-copy')), 1500);
  });
  return row;
}

function renderHome() {
  const mine = historyEntries.filter(counted);
  const midnight = new Date().setHours(0, 0, 0, 0);
  let today = 0;
  let total = 0;
  let spoken = 0;
  for (const e of mine) {
    const n = words(e.text);
    total += n;
    spoken += e.seconds;
    if (e.date * 1000 >= midnight) today += n;
  }
  total += olderFigures.words;
  spoken += olderFigures.seconds;
  for (const [day, n] of olderFigures.days) if (day * 1000 >= midnight) today += n;
  $('figToday').textContent = fmtNum(today);
  $('figTotal').textContent = fmtNum(total);
  $('figSaved').textContent = humanDur(Math.max(0, (total / 40) * 60 - spoken));
  const recent = mine.slice(0, 4);
  $('recent').replaceChildren(...recent.map(recentRow));
  $('recentBox').hidden = recent.length === 0;
}

// Reloads the list after a change; a change whose save failed is shown under the list.
function historyChange(reply) {
  $('histErr').textContent = '';
  return reply.catch((e) => ($('histErr').textContent = errText(e))).then(loadHistory);
}

export async function loadHistory() {
  const [entries, older] = await Promise.all([invoke('get_history'), invoke('get_history_figures')]);
  historyEntries = entries;
  olderFigures = older;
  if (hostState && !hostState.settings.onboarded) render();
  renderHistoryList();
  renderNotesList();
  renderHome();
}

export function bindHistory() {
  $('mic').addEventListener('click', () => invoke('toggle_recording').catch(() => {}));
  $('newNote').addEventListener('click', () => {
    $('noteErr').textContent = '';
    invoke('toggle_note').catch((e) => ($('noteErr').textContent = errText(e)));
  });
  $('histSearch').addEventListener('input', loadHistory);
  $('notesSearch').addEventListener('input', loadHistory);
  document.querySelectorAll('[data-hk-kind]').forEach((b) =>
    b.addEventListener('click', () => {
      histKind = b.dataset.hkKind;
      document.querySelectorAll('[data-hk-kind]').forEach((k) => k.classList.toggle('on', k === b));
      loadHistory();
    }),
  );
  $('clearHist').addEventListener('click', () => {
    if (confirm(t('Удалить всю историю?'))) historyChange(invoke('clear_history'));
  });
}

