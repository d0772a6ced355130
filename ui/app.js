// The main page's script. The page keeps no data of its own: it asks the host for the state and
// the lists, sends every change back as a host command and redraws when the host's events come.
// A classic script: its top-level helpers are page globals.
'use strict';

// ---------------------------------------------------------------------------------------------
// Shared helpers

const $ = (id) => document.getElementById(id);
const t = (key, ...args) => I18N.t(key, ...args);
const tp = (n, key) => I18N.tp(n, key);

function invoke(cmd, args) {
  return HostBridge.core.invoke(cmd, args);
}

function listen(ev, fn) {
  return HostBridge.event.listen(ev, (e) => fn(e.payload));
}

const errText = (e) => t(String(e));

function fmtNum(n) {
  return new Intl.NumberFormat(I18N.locale).format(n);
}

function fmtDec(n) {
  return new Intl.NumberFormat(I18N.locale, { minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(n);
}

// A day heading: weekday and month written out, the day as a number.
function date(seconds) {
  return new Date(seconds * 1000).toLocaleDateString(I18N.locale, { weekday: 'long', month: 'long', day: 'numeric' });
}

function timeOf(seconds) {
  return new Date(seconds * 1000).toLocaleTimeString(I18N.locale, { hour: '2-digit', minute: '2-digit' });
}

function dateTime(seconds) {
  return new Date(seconds * 1000).toLocaleString(I18N.locale);
}

function accelName(a) {
  if (a === 'Процессор') return t('Процессор');
  return a.startsWith('Видеокарта') ? t('Видеокарта') + a.slice('Видеокарта'.length) : a;
}

function keyLabel(part) {
  return part.replace('Super', 'Win').replace('Space', t('Пробел'));
}

function hkText(hotkey) {
  return hotkey ? hotkey.split('+').map(keyLabel).join(' + ') : t('Не задано');
}

function words(text) {
  return String(text).split(/\s+/).filter((w) => w).length;
}

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
}

function dur(seconds) {
  if (seconds < 60) return t('{} с', Math.round(seconds));
  if (seconds < 3600) return t('{} мин', Math.round(seconds / 60));
  return t('{} ч', fmtDec(seconds / 3600));
}

function humanDur(seconds) {
  const m = Math.floor(seconds / 60 + 0.5);
  if (m < 60) return t('{} мин', m);
  if (m % 60 === 0) return t('{} ч', m / 60);
  return t('{} ч {} мин', Math.floor(m / 60), m % 60);
}

// A link that opens a page of this window; it has no address, so nothing can open it elsewhere.
function goLink(id, name) {
  return `<a class="go-link" role="link" tabindex="0" data-go-link="${escapeHtml(id)}">${escapeHtml(t(name))}</a>`;
}

// An element with a class and a text (never markup).
function el(tag, cls, text) {
  const node = document.createElement(tag);
  if (cls) node.className = cls;
  if (text !== undefined) node.textContent = text;
  return node;
}

function copyText(text) {
  return navigator.clipboard.writeText(text).catch(() => {});
}

// ---------------------------------------------------------------------------------------------
// Page state

let S = null;
let H = [];
let L = { replacements: [], snippets: [] };
let page = 'start';
let onbModel = 'turbo';
let capturing = null;
let winCombo = false;
const fieldTimers = {}; // the pending delayed save of each free-text field

let libraryLoaded = false;
let histKind = 'all';
let R = [];
let A = null;
let onbMic = null;
let onbMicAt = 0;
let onbSince = null;

let firstState;
const stateArrived = new Promise((resolve) => (firstState = resolve));

// Every command that writes goes through one ordered queue, so quick successive changes reach
// the host one after the other and each is built from what the previous one left.
let writes = Promise.resolve();
function queued(job) {
  const run = writes.then(job);
  writes = run.then(
    () => {},
    () => {},
  );
  return run;
}

function merge(view) {
  if (!S) S = {};
  Object.assign(S, view);
}

// ---------------------------------------------------------------------------------------------
// Settings

// Sends the whole settings record with the patch written over it. The host's "state" event,
// which comes before the reply, brings the saved record back.
function save(patch) {
  return queued(async () => {
    await stateArrived;
    try {
      await invoke('save_settings', { settings: { ...S.settings, ...patch } });
      return true;
    } catch (e) {
      $('hkErr').textContent = errText(e);
      return false;
    }
  });
}

function download(id) {
  $('onbErr').textContent = '';
  return invoke('download_model', { id }).catch((e) => {
    $('onbErr').textContent = t('Не получилось скачать модель: {}', String(e));
  });
}

// ---------------------------------------------------------------------------------------------
// Navigation and folds

function go(name) {
  page = name;
  document.querySelectorAll('.nav').forEach((b) => b.classList.toggle('on', b.dataset.go === (name === 'about' ? 'basics' : name)));
  $('acct').classList.toggle('on', name === 'account');
  document.querySelectorAll('.page').forEach((p) => p.classList.toggle('on', p.id === 'p-' + name));
  $('main').scrollTop = 0;
  if (name === 'start' || name === 'notes' || name === 'archive') loadHistory();
  if (name === 'vocabulary' || name === 'snippets') loadLibrary();
  if (name === 'dictation') {
    if (!A) loadAiInfo().then(renderRules);
    loadRules();
  }
}

function loadAiInfo() {
  return invoke('ai_info').then(
    (info) => (A = info),
    () => {},
  );
}

function bindFolds() {
  document.querySelectorAll('.fold').forEach((fold) => {
    const key = 'fold.' + fold.dataset.fold;
    let open = fold.dataset.open === '1';
    try {
      const kept = localStorage.getItem(key);
      if (kept !== null) open = kept === '1';
    } catch (e) {}
    fold.classList.toggle('open', open);
    fold.querySelector('.fold-h').addEventListener('click', () => {
      const now = fold.classList.toggle('open');
      try {
        localStorage.setItem(key, now ? '1' : '0');
      } catch (e) {}
    });
  });
}

// ---------------------------------------------------------------------------------------------
// Render: everything that follows the host state

function statusText() {
  if (S.phase === 1) return 'Слушаю…';
  if (S.phase === 2) return 'Распознаю…';
  if (S.downloading) return 'Скачиваю модель…';
  if (S.model_loading) return 'Подготавливаю модель…';
  if (S.model_ready) return S.settings.private_mode ? 'Готов · приватно' : 'Готов';
  return 'Нет модели';
}

function renderStatus() {
  $('statusText').textContent = t(statusText());
  const status = $('status');
  status.classList.toggle('rec', S.phase === 1);
  status.classList.toggle('warn', S.phase !== 1 && !S.model_ready && !S.model_loading);
  $('acctMark').classList.toggle('priv', !!S.settings.private_mode);
}

function renderHomeState() {
  const phase = S.phase;
  let title = 'Нужна модель распознавания';
  if (phase === 1) title = 'Говорите, я записываю';
  else if (phase === 2) title = 'Превращаю в текст…';
  else if (S.model_ready || S.model_loading) title = 'Говорите, а печатать буду я';
  $('homeTitle').textContent = t(title);
  $('keys').textContent = hkText(S.settings.hotkey);
  const mic = $('mic');
  mic.classList.toggle('on', phase === 1);
  mic.classList.toggle('busy', phase === 2);
  mic.title = t(phase === 1 ? 'Остановить' : 'Начать запись');
  const banner = $('banner');
  if (S.downloading) {
    banner.textContent = t('Скачиваю модель распознавания…');
    banner.hidden = false;
  } else if (!S.model_ready && !S.model_loading && S.models.some((m) => m.downloaded)) {
    banner.textContent = t('Выбранная модель не скачана. Откройте «ИИ и модели» и скачайте её или выберите другую.');
    banner.hidden = false;
  } else {
    banner.hidden = true;
  }
}

function setUnlessFocused(input, value) {
  if (document.activeElement !== input) input.value = value;
}

function renderFields() {
  const s = S.settings;
  $('lang').value = s.speech_lang;
  $('onbLang').value = s.speech_lang;
  $('translateTo').value = s.translate_to;
  $('duck').value = String(s.duck_volume);
  const micSel = $('mic-sel');
  micSel.replaceChildren(new Option(t('Как в системе'), ''));
  for (const name of S.devices || []) micSel.append(new Option(name, name, false, name === s.microphone));
  if (!(S.devices || []).includes(s.microphone)) micSel.value = '';
  setUnlessFocused($('volume'), s.sound_volume);
  setUnlessFocused($('vocab'), s.vocabulary);
  setUnlessFocused($('parasites'), s.parasite_words);
  $('parasiteRow').hidden = !s.remove_parasites;
}

function renderHotkeys() {
  const s = S.settings;
  document.querySelectorAll('[data-hk]').forEach((b) => {
    if (b !== capturing) b.textContent = hkText(s[b.dataset.hk]);
  });
  $('hkWin').hidden = s.hotkey === 'Ctrl+Win';
  const line = $('hkErr');
  if (S.hotkey_error && !line.textContent) line.textContent = S.hotkey_error + '\n' + t('Задайте другое сочетание.');
}

function renderModelLine() {
  const s = S.settings;
  const model = S.models.find((m) => m.id === s.speech_model);
  let line = model ? t(model.title) : t('Нет модели');
  if (S.accel) line += ' · ' + accelName(S.accel);
  if (s.gigaam && S.gigaam && S.gigaam.ready) line += ' · ' + t('русский — GigaAM');
  $('dictModel').textContent = line;
}

function render() {
  if (!S) return;
  renderStatus();
  renderHomeState();
  document.querySelectorAll('[data-set]').forEach((box) => (box.checked = S.settings[box.dataset.set] === true));
  renderFields();
  renderHotkeys();
  renderModelLine();
  renderOnboarding();
}

// ---------------------------------------------------------------------------------------------
// Look: appearance and themes

const THEMES = [
  ['graphite', 'Графит', '#C6F45A', '#15161A'],
  ['mint', 'Мята', '#3DDC97', '#0E1A18'],
  ['ocean', 'Океан', '#5B9BFF', '#0D1424'],
  ['mono', 'Моно', '#F2F2F2', '#0F0F10'],
];
const darkScheme = window.matchMedia('(prefers-color-scheme: dark)');

function applyLook() {
  if (!S) return;
  const s = S.settings;
  const mode = s.appearance === 'system' ? (darkScheme.matches ? 'dark' : 'light') : s.appearance;
  const root = document.documentElement;
  root.dataset.mode = mode;
  root.dataset.theme = s.theme;
  $('appearance').value = s.appearance;
  $('uiLang').value = s.ui_language || '';
  const themes = $('themes');
  themes.replaceChildren();
  for (const [id, name, accent, bg] of THEMES) {
    const b = el('button', id === s.theme ? 'on' : '');
    b.title = t(name);
    b.dataset.themeId = id;
    b.style.background = `linear-gradient(135deg, ${accent} 0 50%, ${bg} 50% 100%)`;
    b.addEventListener('click', () => save({ theme: id }));
    themes.append(b);
  }
  $('panelStyle').value = s.panel_style;
  $('glassRow').hidden = s.panel_style !== 'glass';
  setUnlessFocused($('glass'), s.glass_transparency);
}

function bindLook() {
  darkScheme.addEventListener('change', applyLook);
  $('appearance').addEventListener('change', (e) => save({ appearance: e.target.value }));
  $('uiLang').addEventListener('change', async (e) => {
    if (await save({ ui_language: e.target.value })) location.reload();
  });
}

// ---------------------------------------------------------------------------------------------
// Hot keys

const MODIFIER_KEYS = ['Control', 'Shift', 'Alt', 'Meta'];

function startCapture(button) {
  if (capturing === button) return;
  if (capturing) capturing.textContent = hkText(S && S.settings[capturing.dataset.hk]);
  capturing = button;
  $('hkErr').textContent = '';
  document.querySelectorAll('[data-hk]').forEach((b) => b.classList.toggle('wait', b === button));
  button.textContent = t('Нажмите сочетание…');
}

function endCapture() {
  const button = capturing;
  capturing = null;
  document.querySelectorAll('[data-hk]').forEach((b) => b.classList.remove('wait'));
  // Off the button, so the key's release cannot press it again.
  button.blur();
  return button;
}

function onCaptureKey(e) {
  if (!capturing) return;
  e.preventDefault();
  e.stopPropagation();
  if (MODIFIER_KEYS.includes(e.key)) return;
  if (e.key === 'Escape') {
    endCapture();
    render();
    return;
  }
  const held = [];
  if (e.ctrlKey) held.push('Ctrl');
  if (e.altKey) held.push('Alt');
  if (e.shiftKey) held.push('Shift');
  if (e.metaKey) held.push('Super');
  const code = e.code.replace(/^(Key|Digit)/, '');
  if (!held.length && !/^F\d+$/.test(code)) {
    capturing.textContent = t('Нужна клавиша-модификатор (Ctrl, Alt, Shift)');
    return;
  }
  const key = endCapture().dataset.hk;
  save({ [key]: [...held, code].join('+') }).then(render);
}

// The system-wide hook does not see keys that go to this window: pass Ctrl+Win on.
function onWinComboDown(e) {
  if (capturing || winCombo || !S || S.settings.hotkey !== 'Ctrl+Win') return;
  if ((e.key === 'Meta' && e.ctrlKey) || (e.key === 'Control' && e.metaKey)) {
    winCombo = true;
    e.preventDefault();
    sendWinCombo(true);
  }
}

function releaseWinCombo() {
  if (!winCombo) return;
  winCombo = false;
  sendWinCombo(false);
}

function sendWinCombo(down) {
  invoke('window_hotkey', { down }).catch((e) => console.warn('window_hotkey:', e));
}

function bindHotkeys() {
  window.addEventListener('keydown', onCaptureKey, true);
  window.addEventListener('keydown', onWinComboDown);
  window.addEventListener('keyup', (e) => {
    if (e.key === 'Meta' || e.key === 'Control') releaseWinCombo();
  });
  window.addEventListener('blur', releaseWinCombo);
  document.querySelectorAll('[data-hk]').forEach((b) => b.addEventListener('click', () => startCapture(b)));
  document.querySelectorAll('[data-clear]').forEach((b) => b.addEventListener('click', () => save({ [b.dataset.clear]: '' })));
  $('hkWin').addEventListener('click', () => save({ hotkey: 'Ctrl+Win' }));
}

// ---------------------------------------------------------------------------------------------
// Dictation settings page

// Saves a free-text field 600 ms after its last input; each field has its own timer.
function debounced(input, key) {
  input.addEventListener('input', () => {
    clearTimeout(fieldTimers[key]);
    fieldTimers[key] = setTimeout(() => save({ [key]: input.value }), 600);
  });
}

function bindDictation() {
  document.querySelectorAll('[data-set]').forEach((box) =>
    box.addEventListener('change', () => save({ [box.dataset.set]: box.checked })),
  );
  $('lang').addEventListener('change', (e) => save({ speech_lang: e.target.value }));
  $('translateTo').addEventListener('change', (e) => save({ translate_to: e.target.value }));
  $('mic-sel').addEventListener('change', (e) => save({ microphone: e.target.value }));
  $('volume').addEventListener('change', (e) => save({ sound_volume: Number(e.target.value) }));
  $('duck').addEventListener('change', (e) => save({ duck_volume: Number(e.target.value) }));
  debounced($('parasites'), 'parasite_words');
  debounced($('vocab'), 'vocabulary');
  $('panelStyle').addEventListener('change', (e) =>
    save({ panel_style: e.target.value }).then(() => invoke('preview_panel').catch(() => {})),
  );
  $('glass').addEventListener('input', (e) => invoke('preview_panel', { transparency: Number(e.target.value) }).catch(() => {}));
  $('glass').addEventListener('change', (e) => save({ glass_transparency: Number(e.target.value) }));
  $('dictModelGo').addEventListener('click', () => go('ai'));
  bindRules();
}

// ---------------------------------------------------------------------------------------------
// Per-application rules

let LANGS = [];

function ruleSelect(options, value, onChange) {
  const select = el('select', 'field');
  for (const [v, text] of options) select.append(new Option(text, v));
  select.value = value;
  if (select.selectedIndex < 0) select.selectedIndex = 0;
  select.addEventListener('change', () => onChange(select.value));
  return select;
}

function ruleCheck(label, checked, onChange) {
  const box = el('input');
  box.type = 'checkbox';
  box.checked = checked;
  box.addEventListener('change', () => onChange(box.checked));
  const wrap = el('label');
  wrap.append(box, el('span', '', t(label)));
  return wrap;
}

function saveRules() {
  const rules = R.map((r) => ({ ...r }));
  return queued(() => invoke('save_app_rules', { rules }).catch((e) => ($('ruleErr').textContent = errText(e))));
}

function ruleRow(rule, index) {
  const change = (field) => (value) => {
    rule[field] = value;
    saveRules();
  };
  const modes = [['', t('Режим как выбрано')], ...((A && A.modes) || []).map((m) => [m.id, t(m.title)])];
  const opts = el('div', 'rule-opts');
  opts.append(
    ruleCheck('с маленькой буквы', rule.lowercase_start, change('lowercase_start')),
    ruleCheck('без точки в конце', rule.no_trailing_period, change('no_trailing_period')),
    ruleSelect(LANGS, rule.language, change('language')),
    ruleSelect(modes, rule.mode, change('mode')),
  );
  const head = el('div', 'rule-name');
  head.append(el('b', '', rule.name), ' ', el('span', 'h', rule.exe));
  const text = el('div', 'rule-text');
  text.append(head, opts);
  const remove = el('button', 'ghost', t('Удалить'));
  remove.addEventListener('click', () => {
    R.splice(index, 1);
    saveRules().then(loadRules);
  });
  const row = el('div', 'row rule');
  row.append(text, remove);
  return row;
}

function renderRules() {
  $('rulesList').replaceChildren(...R.map(ruleRow));
}

async function loadRules() {
  try {
    R = await invoke('get_app_rules');
  } catch (e) {
    return;
  }
  renderRules();
  let apps;
  try {
    apps = await invoke('running_apps');
  } catch (e) {
    $('ruleErr').textContent = errText(e);
    return;
  }
  $('ruleErr').textContent = '';
  const select = $('ruleApp');
  select.replaceChildren(new Option(t('Добавить приложение…'), ''));
  for (const app of apps) {
    if (R.some((r) => r.exe === app.exe)) continue;
    const option = new Option(`${app.name} (${app.exe})`, app.exe);
    option.dataset.name = app.name;
    select.append(option);
  }
}

function bindRules() {
  LANGS = [
    ['', t('Язык как в настройках')],
    ['ru', 'Русский'],
    ['en', 'English'],
    ['uk', 'Українська'],
    ['de', 'Deutsch'],
    ['es', 'Español'],
    ['fr', 'Français'],
    ['auto', t('Авто')],
  ];
  $('ruleApp').addEventListener('change', (e) => {
    const option = e.target.selectedOptions[0];
    if (!option || !option.value) return;
    R.push({ exe: option.value, name: option.dataset.name, lowercase_start: true, no_trailing_period: true, language: '', mode: '' });
    saveRules().then(loadRules);
  });
  $('ruleAppsRefresh').addEventListener('click', loadRules);
}

// ---------------------------------------------------------------------------------------------
// History, notes and home figures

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
  const meta = [full ? dateTime(entry.date) : timeOf(entry.date), dur(entry.seconds), t('{} сл', words(entry.text))];
  if (SOURCE_LABELS[entry.source]) meta.push(t(SOURCE_LABELS[entry.source]));
  if (entry.title) meta.push(entry.title);
  const body = el('div', 'hist-body');
  body.append(el('div', 'meta', meta.join(' · ')), el('div', 'text', entry.text));
  const copy = el('button', '', t('Скопировать'));
  copy.addEventListener('click', () => copyText(entry.text));
  const remove = el('button', '', t('Убрать из истории'));
  remove.addEventListener('click', () => invoke('delete_entry', { date: entry.date, text: entry.text }).then(loadHistory, loadHistory));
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
  const entries = filter(H.filter(KINDS[histKind]), $('histSearch').value);
  let empty = 'Пока пусто. Надиктуйте что-нибудь, и оно появится здесь.';
  if ($('histSearch').value.trim()) empty = 'По этому запросу ничего нет.';
  else if (S && S.settings.private_mode) empty = 'Приватный режим: диктовки не сохраняются';
  $('hist').replaceChildren(...listNodes(entries, empty, true));
  const count = S && S.settings.private_mode ? t('Не сохраняю') : tp(H.length, '{} запись|{} записи|{} записей');
  $('histSub').textContent = t('Всё, что вы надиктовали и расшифровали: {}', count);
}

function renderNotesList() {
  const notes = filter(
    H.filter((e) => e.source === 'note'),
    $('notesSearch').value,
  );
  const empty = 'Заметок пока нет. Нажмите «Новая заметка» или диктуйте, когда курсор не в поле ввода.';
  $('notesList').replaceChildren(...listNodes(notes, empty, false));
}

function recentRow(entry) {
  const mark = el('span', 'copy', '⧉');
  const row = el('button', 'rc');
  row.title = t('Нажмите, чтобы скопировать');
  row.append(el('span', 'time', timeOf(entry.date)), el('span', 'text', entry.text), mark);
  row.addEventListener('click', () => {
    copyText(entry.text);
    mark.textContent = '✓';
    setTimeout(() => (mark.textContent = '⧉'), 1500);
  });
  return row;
}

function renderHome() {
  const mine = H.filter(counted);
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
  $('figToday').textContent = fmtNum(today);
  $('figTotal').textContent = fmtNum(total);
  $('figSaved').textContent = humanDur(Math.max(0, (total / 40) * 60 - spoken));
  const recent = mine.slice(0, 4);
  $('recent').replaceChildren(...recent.map(recentRow));
  $('recentBox').hidden = recent.length === 0;
}

async function loadHistory() {
  const entries = await invoke('get_history');
  H = entries;
  if (S && !S.settings.onboarded) render();
  renderHistoryList();
  renderNotesList();
  renderHome();
}

function bindHistory() {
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
    if (confirm(t('Удалить всю историю?'))) invoke('clear_history').then(loadHistory);
  });
}

// ---------------------------------------------------------------------------------------------
// Vocabulary and snippets

function libraryRow(content, onRemove) {
  const remove = el('button', 'ghost', t('Удалить'));
  remove.addEventListener('click', onRemove);
  const row = el('div', 'row');
  row.append(content, remove);
  return row;
}

function renderLibrary() {
  if (!libraryLoaded) return;
  const rules = L.replacements.map((r, i) => {
    const text = el('div', 'lib');
    text.append(el('span', '', r.from), el('span', 'arrow', ' → '), el('b', '', r.to));
    return libraryRow(text, () => removeFromLibrary('replacements', i, r));
  });
  $('dictList').replaceChildren(...(rules.length ? rules : [el('div', 'empty', t('Правил пока нет'))]));
  const snippets = L.snippets.map((s, i) => {
    const text = el('div', 'lib');
    text.append(el('b', '', `«${s.trigger}»`), el('div', 'h snip', s.text));
    return libraryRow(text, () => removeFromLibrary('snippets', i, s));
  });
  $('snipList').replaceChildren(...(snippets.length ? snippets : [el('div', 'empty', t('Шаблонов пока нет'))]));
}

function loadLibrary() {
  return invoke('get_library').then((library) => {
    L = library;
    libraryLoaded = true;
    renderLibrary();
  });
}

const sameEntry = (a, b) => JSON.stringify(a) === JSON.stringify(b);

// A whole-list save made from the host's current list: a rule spoken since the page last
// loaded is kept. `change` edits the fresh list in place.
function changeLibrary(list, change) {
  return queued(async () => {
    const fresh = await invoke('get_library');
    change(fresh[list]);
    await invoke('save_library', { [list]: fresh[list] });
    L = fresh;
    renderLibrary();
  }).catch((e) => console.warn('library:', e));
}

function removeFromLibrary(list, index, entry) {
  L[list].splice(index, 1);
  renderLibrary();
  return changeLibrary(list, (items) => {
    const at = sameEntry(items[index], entry) ? index : items.findIndex((x) => sameEntry(x, entry));
    if (at >= 0) items.splice(at, 1);
  });
}

function addToLibrary(list, entry) {
  L[list].push(entry);
  renderLibrary();
  return changeLibrary(list, (items) => items.push(entry));
}

function bindLibrary() {
  $('dictAdd').addEventListener('click', () => {
    const from = $('dictFrom').value.trim();
    const to = $('dictTo').value.trim();
    if (!to) return;
    $('dictFrom').value = '';
    $('dictTo').value = '';
    addToLibrary('replacements', { from, to });
  });
  $('snipAdd').addEventListener('click', () => {
    const trigger = $('snipTrigger').value.trim();
    const text = $('snipText').value;
    if (!trigger || !text.trim()) return;
    $('snipTrigger').value = '';
    $('snipText').value = '';
    addToLibrary('snippets', { trigger, text });
  });
}

// ---------------------------------------------------------------------------------------------
// First-run onboarding

function renderOnboarding() {
  const haveModel = S.models.some((m) => m.downloaded);
  $('onb').hidden = haveModel && S.settings.onboarded;
  $('onbPick').hidden = haveModel;
  $('onbSteps').hidden = !haveModel;
  const models = S.models.map((m) => {
    const b = el('button', 'model' + (m.id === onbModel ? ' on' : ''));
    b.dataset.om = m.id;
    b.append(el('b', '', t(m.title)), el('span', 'h', `${t(m.hint)} · ${t('{} МБ', m.size_mb)}`));
    b.addEventListener('click', () => {
      onbModel = m.id;
      render();
    });
    return b;
  });
  $('onbModels').replaceChildren(...models);
  const go = $('onbGo');
  go.textContent = t(S.downloading ? 'Скачиваю…' : 'Скачать и начать');
  go.disabled = !!S.downloading;
  $('onbBarBox').hidden = !S.downloading;
  if (haveModel && !S.settings.onboarded) renderSteps();
}

function askMicAccess() {
  if (Date.now() - onbMicAt <= 2000) return;
  onbMicAt = Date.now();
  invoke('mic_access').then(
    (answer) => {
      $('onbStepErr').textContent = '';
      if (answer !== onbMic) {
        onbMic = answer;
        render();
      }
    },
    (e) => ($('onbStepErr').textContent = errText(e)),
  );
}

function renderSteps() {
  askMicAccess();
  if (onbSince === null) onbSince = Date.now() / 1000 - 5;
  const tried = H.some((e) => e.date > onbSince);
  const devices = S.devices || [];
  const micOk = tried || (onbMic !== 'denied' && devices.length > 0);
  const step = (id, title, done) => {
    $(id).textContent = (done ? '✓ ' : '') + t(title);
    $(id).classList.toggle('step-done', done);
  };
  step('onbMicT', '1. Микрофон', micOk);
  let micHint = 'Не вижу микрофон. Если он подключён, просто попробуйте шаг 2.';
  if (onbMic === 'denied') micHint = 'Windows запрещает приложениям доступ к микрофону. Откройте настройки и включите «Разрешить классическим приложениям доступ к микрофону».';
  else if (tried) micHint = 'Работает.';
  if (onbMic !== 'denied' && !tried && devices.length) {
    $('onbMicH').textContent = t('Найден: {}. Выбрать другой можно в «Диктовке».', S.settings.microphone || devices[0]);
  } else {
    $('onbMicH').textContent = t(micHint);
  }
  $('onbMicBtn').hidden = onbMic !== 'denied';
  step('onbTryT', '2. Попробуйте', tried);
  let tryHint = 'Поставьте курсор в любое поле, нажмите сочетание, скажите фразу и нажмите его ещё раз.';
  if (tried) tryHint = 'Отлично, всё работает!';
  else if (!S.model_ready) tryHint = 'Подготавливаю модель…';
  $('onbTryH').textContent = t(tryHint);
  $('onbKey').textContent = hkText(S.settings.hotkey);
  const done = micOk && tried;
  $('onbDone').textContent = t(done ? 'Готово' : 'Пропустить');
  $('onbDone').className = done ? 'btn' : 'ghost';
}

function bindOnboarding() {
  const onbLang = $('onbLang');
  for (const option of $('lang').options) onbLang.append(option.cloneNode(true));
  onbLang.addEventListener('change', () => save({ speech_lang: onbLang.value }));
  $('onbGo').addEventListener('click', () => download(onbModel));
  $('onbMicBtn').addEventListener('click', () => invoke('open_url', { url: 'ms-settings:privacy-microphone' }).catch(() => {}));
  $('onbDone').addEventListener('click', () => invoke('finish_onboarding').catch(() => {}));
}

// ---------------------------------------------------------------------------------------------
// Host events and start

function onModelProgress([id, fraction]) {
  const p = Math.round(fraction * 100);
  $('onbBar').style.width = p + '%';
  const label = document.querySelector(`[data-prog="${CSS.escape(String(id))}"]`);
  if (label) label.textContent = `${t('Скачиваю…')} ${p}%`;
  if (S && S.downloading) $('banner').textContent = `${t('Скачиваю модель распознавания…')} ${p}%`;
}

function onState(view) {
  merge(view);
  render();
  applyLook();
}

async function refresh() {
  merge(await invoke('get_state'));
  render();
  applyLook();
  firstState();
}

// Links inside translated texts open pages here; they carry no address that could open
// elsewhere.
function bindGoLinks() {
  const open = (e) => {
    const link = e.target.closest('[data-go-link]');
    if (!link) return;
    e.preventDefault();
    if (e.type === 'click') go(link.dataset.goLink);
  };
  document.addEventListener('click', open);
  document.addEventListener('auxclick', open);
}

async function boot() {
  await I18N.load();
  I18N.apply();
  document.documentElement.style.visibility = '';
  document.querySelectorAll('[data-go]').forEach((b) => b.addEventListener('click', () => go(b.dataset.go)));
  bindGoLinks();
  bindFolds();
  bindLook();
  bindHotkeys();
  bindDictation();
  bindHistory();
  bindLibrary();
  bindOnboarding();
  listen('state', onState);
  listen('history-changed', loadHistory);
  listen('go', go);
  listen('library-changed', loadLibrary);
  listen('model-progress', onModelProgress);
  await refresh();
  loadHistory();
}

boot();
