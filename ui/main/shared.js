// What every page of the main window uses: the host's commands and events, the translation
// lookup, the page's copy of the host state with the ordered save queue, and the small
// formatting and DOM helpers.

export const $ = (id) => document.getElementById(id);
export const t = (key, ...args) => I18N.t(key, ...args);
export const tp = (n, key) => I18N.tp(n, key);

export function invoke(cmd, args) {
  return HostBridge.core.invoke(cmd, args);
}

export function listen(ev, fn) {
  return HostBridge.event.listen(ev, (e) => fn(e.payload));
}

export const errText = (e) => t(String(e));

export function fmtNum(n) {
  return new Intl.NumberFormat(I18N.locale).format(n);
}

function fmtDec(n) {
  return new Intl.NumberFormat(I18N.locale, { minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(n);
}

// A day heading: weekday and month written out, the day as a number.
export function date(seconds) {
  return new Date(seconds * 1000).toLocaleDateString(I18N.locale, { weekday: 'long', month: 'long', day: 'numeric' });
}

export function timeOf(seconds) {
  return new Date(seconds * 1000).toLocaleTimeString(I18N.locale, { hour: '2-digit', minute: '2-digit' });
}

export function dateTime(seconds) {
  return new Date(seconds * 1000).toLocaleString(I18N.locale);
}

export function accelName(a) {
  if (a === 'Процессор') return t('Процессор');
  return a.startsWith('Видеокарта') ? t('Видеокарта') + a.slice('Видеокарта'.length) : a;
}

function keyLabel(part) {
  return part.replace('Super', 'Win').replace('Space', t('Пробел'));
}

export function hkText(hotkey) {
  return hotkey ? hotkey.split('+').map(keyLabel).join(' + ') : t('Не задано');
}

export function words(text) {
  return String(text).split(/\s+/).filter((w) => w).length;
}

export function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
}

export function dur(seconds) {
  if (seconds < 60) return t('{} с', Math.round(seconds));
  if (seconds < 3600) return t('{} мин', Math.round(seconds / 60));
  return t('{} ч', fmtDec(seconds / 3600));
}

export function humanDur(seconds) {
  const m = Math.floor(seconds / 60 + 0.5);
  if (m < 60) return t('{} мин', m);
  if (m % 60 === 0) return t('{} ч', m / 60);
  return t('{} ч {} мин', Math.floor(m / 60), m % 60);
}

// A link that opens a page of this window; it has no address, so nothing can open it elsewhere.
export function goLink(id, name) {
  return `<a class="go-link" role="link" tabindex="0" data-go-link="${escapeHtml(id)}">${escapeHtml(t(name))}</a>`;
}

// An element with a class and a text (never markup).
export function el(tag, cls, text) {
  const node = document.createElement(tag);
  if (cls) node.className = cls;
  if (text !== undefined) node.textContent = text;
  return node;
}

export function copyText(text) {
  return navigator.clipboard.writeText(text).catch(() => {});
}

export function setUnlessFocused(input, value) {
  if (document.activeElement !== input) input.value = value;
}

export const pct = (fraction) => Math.round(fraction * 100);

// A plain button with a translated label.
export function actionButton(label, fn) {
  const b = el('button', 'ghost', t(label));
  b.addEventListener('click', fn);
  return b;
}

// ---------------------------------------------------------------------------------------------
// The page's copy of the host state and the save queue

// The host state as the last `get_state` reply and "state" events left it; null until the first.
export let hostState = null;
let firstState;
const stateArrived = new Promise((resolve) => (firstState = resolve));

// Every command that writes goes through one ordered queue, so quick successive changes reach
// the host one after the other and each is built from what the previous one left.
let writes = Promise.resolve();
export function queued(job) {
  const run = writes.then(job);
  writes = run.then(
    () => {},
    () => {},
  );
  return run;
}

export function merge(view) {
  if (!hostState) hostState = {};
  Object.assign(hostState, view);
}

// The first state has arrived: saves waiting for it may go.
export function stateHasArrived() {
  firstState();
}

// Sends the whole settings record with the patch written over it. The host's "state" event,
// which comes before the reply, brings the saved record back.
export function save(patch) {
  return queued(async () => {
    await stateArrived;
    try {
      await invoke('save_settings', { settings: { ...hostState.settings, ...patch } });
      return true;
    } catch (e) {
      $('hkErr').textContent = errText(e);
      return false;
    }
  });
}

// Downloads a speech model; a failure is shown in the error line of the page that asked.
export function download(id, errLine = 'onbErr') {
  $(errLine).textContent = '';
  return invoke('download_model', {id}).catch((e) => {
    $(errLine).textContent = t('Не получилось скачать модель: {}', t(String(e)));
  });
}
