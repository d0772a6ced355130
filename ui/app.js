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
  if (name === 'ai') loadLlm();
  if (name === 'basics') loadAutostart();
  if (name === 'integrations') loadDavinci().catch(() => {});
  if (name === 'about') renderAbout();
  if (name === 'meetings') loadMeetings();
  if (name === 'cloudai' || name === 'modes') loadAi();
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
  renderSpeech();
  renderAi();
  renderBasics();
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
// Models page: speech models (from the state) and the local language models (from llm_info)

let M = null;
let llmTick = 0;

const pct = (fraction) => Math.round(fraction * 100);

function modelRow(title, hint, actions) {
  const row = el('div', 'row');
  const text = el('div');
  text.append(el('div', 't', title), el('div', 'h', hint));
  const acts = el('div', 'acts');
  acts.append(...actions);
  row.append(text, acts);
  return { row, text };
}

function ghost(label, attr, id, onClick) {
  const b = el('button', 'ghost', t(label));
  b.setAttribute(attr, id);
  b.addEventListener('click', onClick);
  return b;
}

function progLabel(id) {
  const label = el('span', 'h', t('Скачиваю…'));
  label.dataset.prog = id;
  return label;
}

function speechRow(m) {
  const s = S.settings;
  const inUse = s.speech_model === m.id && S.model_ready;
  let action = [];
  if (S.downloading === m.id) action = [progLabel(m.id)];
  else if (m.downloaded && s.speech_model === m.id) action = [];
  else if (m.downloaded) action = [ghost('Использовать', 'data-use', m.id, () => save({ speech_model: m.id }))];
  else action = [ghost('Скачать', 'data-dl', m.id, () => download(m.id))];
  const title = t(m.title) + (inUse ? ' · ' + t('используется') : '');
  return modelRow(title, `${t(m.hint)} · ${t('{} МБ', m.size_mb)}`, action).row;
}

const GIGA_HINT =
  'Обучена на русской речи: лучше Whisper разбирает живой разговор, быстрые реплики и записи с шумом, быстро работает даже без видеокарты. Но английские слова и названия (Photoshop, Google) часто коверкает. Только для русского языка, остальные распознаёт Whisper';

function gigaRow() {
  const g = S.gigaam || { downloaded: false, ready: false, size_mb: 215 };
  const on = S.settings.gigaam === true;
  let action;
  if (S.downloading === 'gigaam') action = [progLabel('gigaam')];
  else if (g.downloaded) {
    const del = el('button', 'ghost', t('Удалить'));
    del.id = 'gigaDel';
    del.addEventListener('click', () => {
      if (confirm(t('Удалить русскую модель? Её можно будет скачать снова.'))) invoke('gigaam_delete', {});
    });
    const sw = el('label', 'sw');
    const box = el('input');
    box.type = 'checkbox';
    box.id = 'gigaOn';
    box.checked = on;
    box.addEventListener('change', () => save({ gigaam: box.checked }));
    sw.append(box, el('span'));
    action = [del, sw];
  } else action = [ghost('Скачать', 'data-dl', 'gigaam', () => download('gigaam'))];
  const title = t('Русская модель GigaAM-v3 (Сбер)') + (on && g.ready ? ' · ' + t('используется') : '');
  return modelRow(title, `${t(GIGA_HINT)} · ${t('{} МБ', g.size_mb)}`, action).row;
}

function accelRow() {
  const hint = S.accel === 'Процессор'
    ? 'Видеокарта не подключилась, распознавание идёт на процессоре — медленнее. Обновите драйвер видеокарты или пришлите отчёт: «Общие → Сообщить о проблеме»'
    : 'Ускорение на видеокарте включено';
  return modelRow(t('Распознавание: {}', accelName(S.accel)), t(hint), []).row;
}

// The model's title without a trailing part in parentheses: "Точная (Whisper…)" gives "Точная".
function shortTitle(id) {
  const model = S.models.find((m) => m.id === id);
  return model ? t(model.title).replace(/\s*[(（][^]*[)）]$/, '') : '';
}

function renderSpeech() {
  const rows = S.models.map(speechRow);
  rows.push(gigaRow());
  if (S.accel) rows.push(accelRow());
  $('modelsCard').replaceChildren(...rows);
  let status = t('Не скачана');
  if (S.downloading && S.downloading !== 'gigaam') status = t('Скачиваю…');
  else if (S.model_ready) status = t('Готово · {}', shortTitle(S.settings.speech_model));
  else if (S.model_loading) status = t('Подготовка…');
  $('speechStatus').textContent = status;
  $('speechStatus').classList.toggle('ok', !!S.model_ready);
}

function llmRow(m) {
  const busy = M.downloading && M.downloading[0] === m.id;
  let size = `${t(m.size_text)} · ${t('нужно от {} ГБ памяти', m.min_ram)}`;
  if (M.ram_gb < m.min_ram) size += ' — ' + t('на этом компьютере может работать медленно');
  const del = () => ghost('Удалить', 'data-ldel', m.id, () => {
    if (confirm(t('Удалить модель с компьютера?'))) invoke('llm_delete', { id: m.id }).then(loadLlm);
  });
  let action;
  if (busy) action = [el('span', 'h', `${t('Скачиваю…')} ${pct(M.downloading[1])}%`)];
  else if (m.downloaded && m.id === M.current) action = [el('span', 'h', t(M.ready ? 'Используется' : 'Готовлю…')), del()];
  else if (m.downloaded) {
    action = [ghost('Использовать', 'data-luse', m.id, () => invoke('llm_select', { id: m.id }).then(loadLlm)), del()];
  } else {
    const b = ghost('Скачать', 'data-ldl', m.id, () => {
      invoke('llm_download', { id: m.id }).catch((e) => alert(t(String(e))));
      setTimeout(loadLlm, 300);
    });
    b.disabled = !!M.downloading;
    action = [b];
  }
  const { row, text } = modelRow(`${m.title} · ${t(m.hint)}`, t(m.detail), action);
  text.append(el('div', 'h', size));
  if (busy) {
    const bar = el('div', 'lbar');
    const fill = el('span');
    fill.style.width = pct(M.downloading[1]) + '%';
    bar.append(fill);
    text.append(bar);
  }
  return row;
}

function renderLlm() {
  if (!M) return;
  $('llmList').replaceChildren(...M.models.map(llmRow));
  $('llmFoot').textContent = t('Оперативной памяти: {} ГБ. Модель загружается в память при первом запросе и выгружается через 5 минут без дела.', M.ram_gb);
  const current = M.models.find((m) => m.id === M.current);
  let status = t('Не скачан');
  const ok = !M.downloading && !!current && current.downloaded;
  if (M.downloading) status = t('Скачиваю… {}%', pct(M.downloading[1]));
  else if (ok) status = t('Готово · {}', current.title);
  $('llmStatus').textContent = status;
  $('llmStatus').classList.toggle('ok', ok);
}

function loadLlm() {
  return invoke('llm_info').then((info) => {
    M = info;
    renderLlm();
  });
}

function onLlmProgress([id, fraction]) {
  if (!M) return;
  M.downloading = id ? [id, fraction] : null;
  if (!id || Date.now() - llmTick > 500) {
    llmTick = Date.now();
    if (id) renderLlm();
    else loadLlm();
  }
}

function bindModels() {
  document.querySelectorAll('[data-aitab]').forEach((card) =>
    card.addEventListener('click', () => {
      document.querySelectorAll('[data-aitab]').forEach((c) => c.classList.toggle('on', c === card));
      $('ai-speech').hidden = card.dataset.aitab !== 'speech';
      $('ai-llm').hidden = card.dataset.aitab !== 'llm';
    }),
  );
}

// ---------------------------------------------------------------------------------------------
// Modes page

const MODE_ICONS = {
  plain: 'M4 6h16M4 10h12M4 14h16M4 18h9',
  message: 'M4 5h16v11H9l-5 4z',
  email: 'M3 6h18v12H3zM3 6l9 7 9-7',
  tasks: 'M5 7h.01M5 15h.01M9 7h11M9 15h11',
  promptChat: 'M4 5h16v11H9l-5 4zM8 9h8M8 12h5',
  promptMedia: 'M3 5h18v14H3zM3 17l6-6 5 5 3-3 4 4M16 9h.01',
  code: 'M9 7l-5 5 5 5M15 7l5 5-5 5',
};

function modeIcon(id) {
  const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.classList.add('mode-icon');
  const path = document.createElementNS('http://www.w3.org/2000/svg', 'path');
  path.setAttribute('d', MODE_ICONS[id]);
  svg.append(path);
  return svg;
}

function aiAvailable() {
  const s = S.settings;
  return (s.cloud_ai === true && hasKey(s.cloud_provider)) || A.local_ready === true;
}

function modeButton(mode) {
  const b = el('button', 'mode' + (mode.id === S.settings.dictation_mode ? ' on' : ''));
  b.dataset.mode = mode.id;
  const text = el('span', 'mode-text');
  text.append(el('b', '', t(mode.title)), el('span', 'h', t(mode.summary)));
  b.append(el('span', 'radio'));
  if (MODE_ICONS[mode.id]) b.append(modeIcon(mode.id));
  b.append(text);
  b.addEventListener('click', () => save({ dictation_mode: mode.id }));
  return b;
}

function renderModes() {
  const s = S.settings;
  $('modesList').replaceChildren(...A.modes.map(modeButton));
  $('modesFoot').textContent = s.hotkey_cycle_mode
    ? t('Переключать режим: {} или в меню Morvane в трее.', hkText(s.hotkey_cycle_mode))
    : t('Переключать режим можно в меню Morvane в трее.');
  $('modesAiHint').hidden = aiAvailable() || s.dictation_mode === 'plain';
}

function renderAi() {
  if (!A || !S) return;
  renderModes();
  renderCloud();
}

function loadAi() {
  return loadAiInfo().then(renderAi);
}

function bindModes() {
  const parts = escapeHtml(t('Режимам нужен ИИ: скачайте модель в «{}» или подключите «{}».')).split('{}');
  if (parts.length === 3) $('modesAiHint').innerHTML = parts[0] + goLink('ai', 'ИИ и модели') + parts[1] + goLink('cloudai', 'Облачный ИИ') + parts[2];
}

// ---------------------------------------------------------------------------------------------
// Cloud AI page: the service, its key (the page only learns whether one is stored), the tasks

function shownProvider() {
  const id = S.settings.cloud_provider;
  return A.providers.find((p) => p.id === id) || A.providers[0];
}

const hasKey = (id) => A.keys.some(([provider, stored]) => provider === id && stored);

function fillSelect(select, options, value) {
  select.replaceChildren(...options.map(([id, text]) => new Option(text, id, false, id === value)));
  if (!options.some(([id]) => id === value)) select.selectedIndex = 0;
}

function renderCloud() {
  const s = S.settings;
  const shown = shownProvider();
  if (!shown) return;
  fillSelect($('provider'), A.providers.map((p) => [p.id, p.title]), shown.id);
  const model = s['cloud_model_' + shown.id] || (shown.models[0] || {}).id;
  fillSelect($('cloudModel'), shown.models.map((m) => [m.id, t(m.title)]), model);
  const stored = hasKey(shown.id);
  $('keyStatus').textContent = t(stored ? 'Ключ сохранён ✓' : 'Ключа нет');
  $('apiKey').placeholder = stored ? t('••••••••  (введите новый, чтобы заменить)') : shown.key_hint;
  $('delKey').hidden = !stored;
  fillSelect($('sttModel'), A.stt_models.map(([id, name]) => [id, t(name)]), s.cloud_stt_model);
  $('sttHint').classList.toggle('danger', s.cloud_stt === true && !hasKey('openai'));
}

async function saveKey() {
  const key = $('apiKey').value.trim();
  if (!key) return;
  const button = $('saveKey');
  button.disabled = true;
  $('keyStatus').textContent = t('Проверяю ключ…');
  try {
    await invoke('ai_save_key', { provider: S.settings.cloud_provider, key });
  } catch (e) {
    $('keyStatus').textContent = errText(e);
    button.disabled = false;
    return;
  }
  $('apiKey').value = '';
  if (!S.settings.cloud_ai) await save({ cloud_ai: true });
  button.disabled = false;
  loadAi();
}

function bindCloud() {
  $('provider').addEventListener('change', () => save({ cloud_provider: $('provider').value }));
  $('cloudModel').addEventListener('change', () => save({ ['cloud_model_' + S.settings.cloud_provider]: $('cloudModel').value }));
  $('sttModel').addEventListener('change', () => save({ cloud_stt_model: $('sttModel').value }));
  $('console').addEventListener('click', (e) => {
    e.preventDefault();
    const provider = A && A.providers.find((p) => p.id === S.settings.cloud_provider);
    if (provider) invoke('open_url', { url: provider.console }).catch(() => {});
  });
  $('saveKey').addEventListener('click', saveKey);
  $('delKey').addEventListener('click', () =>
    invoke('ai_save_key', { provider: S.settings.cloud_provider, key: '' }).then(loadAi, loadAi),
  );
  $('aiTest').addEventListener('click', () => {
    $('aiTestOut').textContent = t('Спрашиваю…');
    invoke('ai_test').then(
      (answer) => ($('aiTestOut').textContent = String(answer)),
      (e) => ($('aiTestOut').textContent = errText(e)),
    );
  });
}

// ---------------------------------------------------------------------------------------------
// Video and files page: the host's job list, with summaries and translations kept per job

let J = [];
const extra = {}; // job id → the summary, translation or their progress shown under the job

const FINISHED = ['done', 'failed', 'cancelled'];
const isBusy = (job) => !FINISHED.includes(job.stage);
const PREVIEW = 1500;
const TRANSLATE_TO = [
  ['en', 'на английский'],
  ['ru', 'на русский'],
  ['de', 'на немецкий'],
  ['es', 'на испанский'],
  ['fr', 'на французский'],
  ['uk', 'на украинский'],
  ['zh', 'на китайский'],
];

function stageText(job) {
  const p = job.progress === null || job.progress === undefined ? '' : ` ${pct(job.progress)}%`;
  switch (job.stage) {
    case 'queued': return t('В очереди');
    case 'installing': return t('Устанавливаю загрузчик видео…');
    case 'fetching': return t('Получаю данные о видео…');
    case 'downloading': return t('Скачиваю звук…') + p;
    case 'preparing': return t('Готовлю звук…');
    case 'transcribing': return t('Распознаю…') + p;
    case 'done':
      if (job.used_subtitles) return t('Готово · субтитры автора');
      return t(job.txt ? 'Готово · текст и субтитры рядом с файлом' : 'Готово, текст сохранён в историю');
    case 'failed': return job.error ? t(job.error) : t('Не получилось');
    case 'cancelled': return t('Задание отменено');
    default: return t(String(job.stage));
  }
}

function setExtra(id, text) {
  extra[id] = text;
  renderJobs();
}

function jobAction(label, fn) {
  const b = el('button', 'ghost', t(label));
  b.addEventListener('click', fn);
  return b;
}

function exportJob(id, kind) {
  invoke('media_export', { id, kind }).catch((e) => alert(t(String(e))));
}

function summarize(id) {
  setExtra(id, t('Делаю выжимку…'));
  invoke('media_summarize', { id }).then(
    (text) => setExtra(id, String(text)),
    (e) => setExtra(id, errText(e)),
  );
}

function translateSelect(id) {
  const select = el('select', 'field');
  select.append(new Option(t('Перевести…'), ''), ...TRANSLATE_TO.map(([code, name]) => new Option(t(name), code)));
  select.addEventListener('change', () => {
    const language = select.value;
    if (!language) return;
    setExtra(id, t('Перевожу…'));
    invoke('media_translate', { id, language }).then(
      (text) => setExtra(id, String(text)),
      (e) => setExtra(id, errText(e)),
    );
  });
  return select;
}

function jobResult(job) {
  const cut = job.result.length > PREVIEW ? job.result.slice(0, PREVIEW) + '…' : job.result;
  const acts = el('div', 'job-acts');
  acts.append(jobAction('Скопировать', () => copyText(job.result)), jobAction('Сохранить .txt', () => exportJob(job.id, 'txt')));
  if (job.has_segments) {
    acts.append(jobAction('Субтитры .srt', () => exportJob(job.id, 'srt')), jobAction('Для Reels и Shorts .srt', () => exportJob(job.id, 'srt_short')));
  }
  if (job.txt) acts.append(jobAction('Показать в папке', () => invoke('reveal', { path: job.txt }).catch(() => {})));
  acts.append(jobAction('Сделать выжимку', () => summarize(job.id)), translateSelect(job.id));
  const parts = [el('div', 'job-text', cut), acts];
  if (extra[job.id] !== undefined) {
    parts.push(el('div', 'job-text job-extra', extra[job.id]), jobAction('Скопировать', () => copyText(extra[job.id])));
  }
  return parts;
}

function closeJob(id) {
  const job = J.find((j) => j.id === id);
  if (job && isBusy(job)) invoke('media_cancel', { id });
  else invoke('media_remove', { id });
}

function jobCard(job) {
  const card = el('div', 'card job');
  card.dataset.job = job.id;
  const head = el('div', 'job-head');
  const name = el('div');
  name.append(el('div', 't', job.title ? job.title : job.source), el('div', 'h' + (job.stage === 'failed' ? ' bad' : ''), stageText(job)));
  const x = el('button', 'x-btn', '✕');
  x.title = t(isBusy(job) ? 'Отменить задание' : 'Убрать');
  x.addEventListener('click', () => closeJob(job.id));
  head.append(name, x);
  card.append(head);
  if (isBusy(job) && job.progress !== null && job.progress !== undefined) {
    const bar = el('div', 'lbar');
    const fill = el('span');
    fill.style.width = pct(job.progress) + '%';
    bar.append(fill);
    card.append(bar);
  }
  if (job.stage === 'done' && job.result) card.append(...jobResult(job));
  return card;
}

function renderJobs() {
  $('jobsHead').hidden = J.length === 0;
  $('jobsCount').textContent = t('Готово {} из {}', J.filter((j) => j.stage === 'done').length, J.length);
  $('jobs').replaceChildren(...J.slice().reverse().map(jobCard));
}

function onJobs(list) {
  J = Array.isArray(list) ? list : [];
  renderJobs();
}

function mediaTab(name) {
  document.querySelectorAll('[data-mt]').forEach((b) => b.classList.toggle('on', b.dataset.mt === name));
  $('mt-link').hidden = name !== 'link';
  $('mt-file').hidden = name !== 'file';
}

function onDrop(payload) {
  $('drop').classList.remove('over');
  const paths = (payload && payload.paths) || [];
  if (!paths.length) return;
  go('media');
  mediaTab('file');
  invoke('media_add_files', { paths }).catch(() => {});
}

function bindMedia() {
  document.querySelectorAll('[data-mt]').forEach((b) => b.addEventListener('click', () => mediaTab(b.dataset.mt)));
  $('linksGo').addEventListener('click', () =>
    invoke('media_add_links', { text: $('links').value }).then((n) => {
      if (n) $('links').value = '';
    }, () => {}),
  );
  $('pickFiles').addEventListener('click', () => invoke('media_pick', { folder: false }).catch(() => {}));
  $('pickFolder').addEventListener('click', () => invoke('media_pick', { folder: true }).catch(() => {}));
  $('cancelAll').addEventListener('click', () => invoke('media_cancel', {}));
  $('clearDone').addEventListener('click', () => invoke('media_remove', {}));
  listen('media', onJobs);
  listen('ai-progress', ([id, text]) => setExtra(id, t(text)));
  listen('window:drag-enter', () => $('drop').classList.add('over'));
  listen('window:drag-leave', () => $('drop').classList.remove('over'));
  listen('window:drag-drop', onDrop);
  invoke('media_jobs').then(onJobs, () => {});
}

// ---------------------------------------------------------------------------------------------
// Meetings page: the host's meetings list as it last came, one meeting unfolded at a time

let MT = { meetings: [], recording: null, progress: {} };
let openMeeting = null;
const summarizing = new Set(); // meetings whose summary request is under way
let meetRedraw = false; // a redraw removes the fields: their blur is not the user leaving them

// The elapsed time: m:ss below an hour, h:mm:ss from an hour on.
function clock(seconds) {
  const s = Math.floor(seconds);
  const two = (n) => String(n).padStart(2, '0');
  if (s >= 3600) return `${Math.floor(s / 3600)}:${two(Math.floor(s / 60) % 60)}:${two(s % 60)}`;
  return `${Math.floor(s / 60)}:${two(s % 60)}`;
}

const meetProgress = (m) => (MT.progress || {})[m.id];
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
  const rec = MT.recording;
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
      if (page === 'meetings') renderMeetings();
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
    const sum = jobAction(label, () => summarizeMeeting(id));
    sum.disabled = busy;
    acts.append(sum);
    for (const [label, kind] of [['Сохранить .md', 'md'], ['.txt', 'txt'], ['.srt', 'srt']]) {
      acts.append(jobAction(label, () => invoke('meeting_export', { id, kind }).catch(setMeetErr)));
    }
    for (const [label, service] of [['Спросить ChatGPT', 'chatgpt'], ['Спросить Claude', 'claude']]) {
      acts.append(jobAction(label, () => invoke('meeting_ask', { id, service }).catch(() => {})));
    }
  }
  const del = jobAction('Удалить', () => deleteMeeting(id));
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
  if (S) $('meetAuto').value = S.settings.meeting_auto;
  const kept = editedField();
  const list = MT.meetings || [];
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
  MT = view;
  if (page === 'meetings') renderMeetings();
}

function loadMeetings() {
  invoke('meetings_list').then(onMeetings, () => {});
}

// Once a second the record button counts on from the host's last value while the page is shown.
function meetTick() {
  if (!MT.recording || page !== 'meetings') return;
  MT.recording[1] += 1;
  renderMeetButton();
}

function bindMeetings() {
  $('meetBtn').addEventListener('click', () => {
    $('meetErr').textContent = '';
    invoke('meeting_toggle_cmd', {}).catch(setMeetErr);
  });
  $('meetImport').addEventListener('click', () => invoke('meeting_import').catch(setMeetErr));
  $('meetAuto').addEventListener('change', (e) => save({ meeting_auto: e.target.value }));
  listen('meetings', onMeetings);
  setInterval(meetTick, 1000);
}

// ---------------------------------------------------------------------------------------------
// General settings, account and about pages

const SITE = 'https://morvane.app';
const COMPONENTS = [
  ['Whisper', 'OpenAI', 'MIT'],
  ['whisper.cpp', 'ggml-org', 'MIT'],
  ['llama.cpp', 'ggml-org', 'MIT'],
  ['Qwen3.5 / Qwen3', 'Alibaba Cloud (Qwen)', 'Apache 2.0'],
  ['GigaAM-v3', 'Сбер (SaluteDevices)', 'MIT'],
  ['ONNX Runtime', 'Microsoft', 'MIT'],
  ['WebKitGTK', 'WebKit, GNOME', 'LGPL 2.1 / BSD'],
  ['GTK, GLib', 'GNOME', 'LGPL 2.1+'],
  ['libsecret, AT-SPI', 'GNOME', 'LGPL 2.1+'],
  ['libayatana-appindicator', 'Ayatana Indicators', 'LGPL 2.1 / LGPL 3'],
  ['PulseAudio (libpulse)', 'PulseAudio', 'LGPL 2.1+'],
  ['FFmpeg (libavcodec, libavformat)', 'FFmpeg', 'LGPL 2.1+ / GPL 2+'],
  ['Hunspell', 'Hunspell', 'MPL 1.1 / GPL 2+ / LGPL 2.1+'],
  ['yt-dlp', 'yt-dlp', 'Unlicense'],
  ['eyo (словарь «ё»)', 'eyo', 'MIT'],
];

function loadAutostart() {
  invoke('get_autostart').then((on) => ($('autostart').checked = on === true), () => {});
}

function renderAbout() {
  $('aboutVer').textContent = S ? t('Версия {}', S.version) : '';
  $('components').replaceChildren(
    ...COMPONENTS.map(([name, authors, licence]) => {
      const row = el('div', 'row');
      const text = el('div');
      text.append(el('div', 't', name), el('div', 'h', t(authors)));
      row.append(text, el('span', 'lic', licence));
      return row;
    }),
  );
}

function renderBasics() {
  $('retention').value = String(S.settings.retention_days);
  $('accVer').textContent = t('Версия {}', S.version);
  $('mail').textContent = S.support;
  $('reportHint').textContent =
    t('В отчёт входят версия, модель компьютера, настройки и технический журнал. Ключи, словарь и текст диктовок в него не попадают. Отчёт сохранится в «Загрузки», и откроется письмо на {}: приложите к нему файл.', S.support);
}

async function checkUpdate() {
  const button = $('updCheck');
  button.disabled = true;
  $('updStatus').textContent = t('Проверяю…');
  try {
    const found = await invoke('update_check');
    if (found && found.version) {
      $('updStatus').textContent = t('Доступна версия {}', found.version);
      showFoundUpdate(found);
    } else {
      $('updStatus').textContent = t('У вас последняя версия: {}', S.version);
    }
  } catch (e) {
    $('updStatus').textContent = '';
  }
  button.disabled = false;
}

async function sendReport() {
  const button = $('report');
  button.disabled = true;
  try {
    await invoke('send_report', { note: $('reportNote').value });
    $('reportNote').value = '';
    $('reportOut').textContent = t('Отчёт сохранён в «Загрузки», письмо открыто');
  } catch (e) {
    $('reportOut').textContent = errText(e);
  }
  button.disabled = false;
}

// A link that opens something through the host only; it has no address of its own.
function hostLink(id, fn) {
  const open = (e) => {
    e.preventDefault();
    if (e.type === 'click') fn();
  };
  $(id).addEventListener('click', open);
  $(id).addEventListener('auxclick', open);
}

function bindBasics() {
  $('autostart').addEventListener('change', (e) =>
    invoke('set_autostart', { on: e.target.checked }).catch(loadAutostart),
  );
  $('retention').addEventListener('change', (e) => save({ retention_days: Number(e.target.value) }).then(loadHistory));
  hostLink('audioDir', () => invoke('open_audio_dir').catch(() => {}));
  $('dataDir').addEventListener('click', () => invoke('open_data_dir').catch(() => {}));
  $('updCheck').addEventListener('click', checkUpdate);
  $('report').addEventListener('click', sendReport);
  hostLink('mail', () => invoke('open_url', { url: 'mailto:' + S.support }).catch(() => {}));
  hostLink('site', () => invoke('open_url', { url: SITE }).catch(() => {}));
}

// ---------------------------------------------------------------------------------------------
// Update notice: the home card while the update waits, the window once per version

let updShown = null;

function renderUpdate() {
  const ready = S && S.update_ready;
  $('updCard').hidden = !(ready && S.phase === 0);
  if (!ready || ready.version === updShown || document.visibilityState !== 'visible') return;
  updShown = ready.version;
  $('updTitle').textContent = t('Доступна версия {}', ready.version);
  $('updNotes').textContent = I18N.lang === 'ru' && ready.notes ? ready.notes : t('Исправления и улучшения.');
  $('updModal').classList.add('on');
}

function installUpdate() {
  $('updModal').classList.remove('on');
  $('updInstall').disabled = true;
  invoke('update_install').catch(() => {});
}

// A manual check that finds a version shows the window again, even for a version shown before.
function showFoundUpdate(found) {
  updShown = null;
  S.update_ready = found;
  renderUpdate();
}

function bindUpdate() {
  $('updInstall').addEventListener('click', installUpdate);
  $('updRestart').addEventListener('click', installUpdate);
  $('updLater').addEventListener('click', () => $('updModal').classList.remove('on'));
  document.addEventListener('visibilitychange', renderUpdate);
}

// ---------------------------------------------------------------------------------------------
// Integrations page: the editor script, as the host finds it in the editor's scripts folder

async function loadDavinci() {
  const status = await invoke('davinci_status');
  $('dvHint').textContent = t(
    'В DaVinci: Workspace → Scripts → «{}». Звук таймлайна расшифровывается здесь, на этом компьютере, и появляется новый таймлайн с вашим монтажом и дорожкой субтитров',
    status.name,
  );
  if (status.installed) {
    const del = el('button', 'ghost', t('Убрать'));
    del.id = 'dvDel';
    del.addEventListener('click', async () => {
      await invoke('davinci_uninstall');
      $('dvMsg').textContent = '';
      loadDavinci();
    });
    $('dvAction').replaceChildren(el('span', 'h', t('Добавлено')), del);
  } else {
    const add = el('button', 'btn', t('Добавить'));
    add.id = 'dvAdd';
    add.addEventListener('click', async () => {
      try {
        $('dvMsg').textContent = String(await invoke('davinci_install'));
      } catch (e) {
        $('dvMsg').textContent = String(e);
      }
      loadDavinci();
    });
    $('dvAction').replaceChildren(add);
  }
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
  renderUpdate();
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
  bindModels();
  bindCloud();
  bindModes();
  bindMedia();
  bindMeetings();
  bindBasics();
  bindUpdate();
  listen('state', onState);
  listen('history-changed', loadHistory);
  listen('go', go);
  listen('library-changed', loadLibrary);
  listen('model-progress', onModelProgress);
  listen('llm-progress', onLlmProgress);
  await refresh();
  renderUpdate();
  loadHistory();
}

boot();
