// The meetings page: the host's meetings list as it last came, one meeting unfolded at a time.
import { shownPage } from './frame.js';
import { $, actionButton, dur, el, errText, hostState, invoke, listen, pct, save, t } from './shared.js';

export let meetingsView = { meetings: [], recording: null, progress: {} };
export let openMeeting = null;
const summarizing = new Set(); // meetings whose summary request is under way
let meetRedraw = false; // a redraw removes the fields: their blur is not the user leaving them

// The elapsed time: m:ss below an hour, h:mm:ss from an hour on.
function clock(seconds) {
  const s = Math.floor(seconds);
  const two = (n) => String(n).padStart(2, '0');
  if (s >= 3600) return `${Math.floor(s / 3600)}:${two(Math.floor(s / 60) % 60)}:${two(s % 60)}`;
  return `${Math.floor(s / 60)}:${two(s % 60)}`;
}

const meetProgress = (m) => (meetingsView.progress || {})[m.id];
const hasSummary = (m) => m.summary !== null && m.summary !== undefined;

function meetStatus(m) {
  switch (m.status) {
    case 'recording': return t('Идёт запись');
    case 'transcribing': {
      const p = meetProgress(m);
      return p === undefined ? t('Расшифровываю…') : `${t('Расшифровываю…')} ${pct(p)}%`;
    }
    case 'failed': return m.error ? t(m.error) : t('Не получилось');
    default: return t(hasSummary(m) ? 'Готово · есть выжимка' : 'Готово');
  }
}

// Day and month written out, hours and minutes with two digits, as the locale arranges them.
function meetDate(seconds) {
  return new Date(seconds * 1000).toLocaleString(I18N.locale, { day: 'numeric', month: 'long', hour: '2-digit', minute: '2-digit' });
}

function meetLine(m) {
  const parts = [meetDate(m.date), t(m.app)];
  if (m.duration) parts.push(dur(m.duration));
  parts.push(meetStatus(m));
  return parts.join(' · ');
}

function setMeetErr(e) {
  $('meetErr').textContent = errText(e);
}

function renderMeetButton() {
  const b = $('meetBtn');
  const rec = meetingsView.recording;
  b.textContent = rec ? `${t('Остановить запись')} · ${clock(rec[1])}` : t('Записать встречу');
  b.classList.toggle('danger-btn', !!rec);
}

// A field that sends its value through `send` when it is left changed.
function renameField(value, attr, id, send, title) {
  const input = el('input', 'field grow-field');
  input.value = value;
  input.dataset[attr] = id;
  input.dataset.was = value;
  if (title) input.title = t(title);
  input.addEventListener('blur', () => {
    if (meetRedraw || input.value === input.dataset.was) return;
    input.dataset.was = input.value;
    send(input.value).catch(() => {});
  });
  return input;
}

function summarizeMeeting(id) {
  summarizing.add(id);
  renderMeetings();
  invoke('meeting_summarize', { id })
    .catch(setMeetErr)
    .finally(() => {
      summarizing.delete(id);
      if (shownPage === 'meetings') renderMeetings();
    });
}

function deleteMeeting(id) {
  if (!confirm(t('Удалить встречу вместе с записью?'))) return;
  invoke('meeting_delete', { id }).then(
    () => (openMeeting = null),
    () => {},
  );
}

function meetActions(m) {
  const acts = el('div', 'meet-acts');
  const id = m.id;
  if (m.lines.length) {
    const busy = summarizing.has(id);
    const label = busy ? 'Делаю выжимку…' : hasSummary(m) ? 'Пересобрать выжимку' : 'Сделать выжимку';
    const sum = actionButton(label, () => summarizeMeeting(id));
    sum.disabled = busy;
    acts.append(sum);
    for (const [label, kind] of [['Сохранить .md', 'md'], ['.txt', 'txt'], ['.srt', 'srt']]) {
      acts.append(actionButton(label, () => invoke('meeting_export', { id, kind }).catch(setMeetErr)));
    }
    for (const [label, service] of [['Спросить ChatGPT', 'chatgpt'], ['Спросить Claude', 'claude']]) {
      acts.append(actionButton(label, () => invoke('meeting_ask', { id, service }).catch(() => {})));
    }
  }
  const del = actionButton('Удалить', () => deleteMeeting(id));
  del.classList.add('danger');
  acts.append(del);
  return acts;
}

function transcript(m) {
  const card = el('div', 'card lines');
  if (!m.lines.length) {
    card.append(el('div', 'empty', meetStatus(m)));
    return card;
  }
  for (const line of m.lines) {
    const who = line.speaker === 'me' ? 'me' : 'them';
    const row = el('div', 'ln ' + who);
    row.append(el('span', 'time', clock(line.start)), el('b', 'who', t(who === 'me' ? m.me_name : m.them_name)), el('span', 'text', line.text));
    card.append(row);
  }
  return card;
}

function meetDetails(m) {
  const id = m.id;
  const det = el('div', 'mdet');
  const names = el('div', 'adder');
  names.append(
    renameField(m.me_name, 'mme', id, (me) => invoke('meeting_rename', { id, me }), 'Как подписать вас'),
    renameField(m.them_name, 'mthem', id, (them) => invoke('meeting_rename', { id, them }), 'Как подписать собеседника'),
  );
  det.append(renameField(m.title, 'mtitle', id, (title) => invoke('meeting_rename', { id, title })), names);
  if (hasSummary(m)) det.append(el('div', 'label', t('Выжимка')), el('div', 'card summary', m.summary));
  det.append(meetActions(m), el('div', 'label', t('Расшифровка')), transcript(m));
  return det;
}

function meetCard(m) {
  const card = el('div', 'card meet');
  card.dataset.meeting = m.id;
  const head = el('div', 'meet-head');
  const name = el('div');
  name.append(el('div', 't', m.title), el('div', 'h' + (m.status === 'failed' ? ' bad' : ''), meetLine(m)));
  head.append(name, el('span', 'meet-fold', openMeeting === m.id ? '▲' : '▼'));
  head.addEventListener('click', () => {
    openMeeting = openMeeting === m.id ? null : m.id;
    renderMeetings();
  });
  card.append(head);
  const p = meetProgress(m);
  if (m.status === 'transcribing' && p !== undefined) {
    const bar = el('div', 'lbar');
    const fill = el('span');
    fill.style.width = pct(p) + '%';
    bar.append(fill);
    card.append(bar);
  }
  if (openMeeting === m.id) card.append(meetDetails(m));
  return card;
}

// The field being edited, if it is one of the list's, so that a redraw can give it back.
function editedField() {
  const input = document.activeElement;
  if (!input || !$('meetList').contains(input)) return null;
  const attr = ['mtitle', 'mme', 'mthem'].find((a) => input.dataset[a] !== undefined);
  return attr ? { attr, id: input.dataset[attr], value: input.value, was: input.dataset.was, from: input.selectionStart, to: input.selectionEnd } : null;
}

function restoreField(kept) {
  if (!kept) return;
  const input = [...$('meetList').querySelectorAll('input')].find((i) => i.dataset[kept.attr] === kept.id);
  if (!input) return;
  input.value = kept.value;
  input.dataset.was = kept.was;
  input.focus();
  input.setSelectionRange(kept.from, kept.to);
}

function renderMeetings() {
  renderMeetButton();
  if (hostState) $('meetAuto').value = hostState.settings.meeting_auto;
  const kept = editedField();
  const list = meetingsView.meetings || [];
  let cards = list.map(meetCard);
  if (!list.length) {
    cards = [el('div', 'card')];
    cards[0].append(el('div', 'empty', t('Встреч пока нет. Начните запись или откройте готовую запись звонка')));
  }
  meetRedraw = true;
  try {
    $('meetList').replaceChildren(...cards);
    restoreField(kept);
  } finally {
    meetRedraw = false;
  }
}

function onMeetings(view) {
  meetingsView = view;
  if (shownPage === 'meetings') renderMeetings();
}

export function loadMeetings() {
  invoke('meetings_list').then(onMeetings, () => {});
}

// Once a second the record button counts on from the host's last value while the page is shown.
function meetTick() {
  if (!meetingsView.recording || shownPage !== 'meetings') return;
  meetingsView.recording[1] += 1;
  renderMeetButton();
}

export function bindMeetings() {
  $('meetBtn').addEventListener('click', () => {
    $('meetErr').textContent = '';
    invoke('meeting_toggle_cmd', {}).catch(setMeetErr);
  });
  $('meetImport').addEventListener('click', () => invoke('meeting_import').catch(setMeetErr));
  $('meetAuto').addEventListener('change', (e) => save({ meeting_auto: e.target.value }));
  listen('meetings', onMeetings);
  setInterval(meetTick, 1000);
}

