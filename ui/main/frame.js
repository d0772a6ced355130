// The frame of the main window: navigation between the pages, the folds, the status line and the
// one redraw that every page's drawing hangs on. The entry module tells it what opening each page
// loads and which drawings a redraw runs, in order, so the frame needs no page module.
import { $, hostState, save, t } from './shared.js';

// The page shown.
export let shownPage = 'start';
let pageOpeners = new Map(); // page id → what opening it loads
let drawings = []; // what a redraw draws, in order

export function setPageOpeners(openers) {
  pageOpeners = new Map(Object.entries(openers));
}

export function setDrawings(list) {
  drawings = list;
}

// ---------------------------------------------------------------------------------------------
// Navigation and folds

export function go(name) {
  shownPage = name;
  document.querySelectorAll('.nav').forEach((b) => b.classList.toggle('on', b.dataset.go === (name === 'about' ? 'basics' : name)));
  $('acct').classList.toggle('on', name === 'account');
  document.querySelectorAll('.page').forEach((p) => p.classList.toggle('on', p.id === 'p-' + name));
  $('main').scrollTop = 0;
  const open = pageOpeners.get(name);
  if (open) open();
}

// The folds' states live in the settings ("name:1,name:0"), so they survive a restart; the page
// keeps nothing in its web storage. They are applied once, from the first state: after that the
// page is the only writer, and a state that answers an older save must not close a newer fold.
let foldsApplied = false;

function keptFolds() {
  const kept = new Map();
  for (const part of String(hostState.settings.page_folds || '').split(',')) {
    const [name, open] = part.split(':');
    if (name && (open === '1' || open === '0')) kept.set(name, open === '1');
  }
  return kept;
}

function setFold(fold, open) {
  fold.classList.toggle('open', open);
  fold.querySelector('.fold-h').setAttribute('aria-expanded', String(open));
}

export function renderFolds() {
  if (foldsApplied) return;
  foldsApplied = true;
  const kept = keptFolds();
  document.querySelectorAll('.fold').forEach((fold) => {
    const name = fold.dataset.fold;
    setFold(fold, kept.has(name) ? kept.get(name) : fold.dataset.open === '1');
  });
}

function foldStates() {
  const states = keptFolds();
  document.querySelectorAll('.fold').forEach((fold) => states.set(fold.dataset.fold, fold.classList.contains('open')));
  return [...states].map(([name, open]) => `${name}:${open ? 1 : 0}`).join(',');
}

export function bindFolds() {
  document.querySelectorAll('.fold').forEach((fold) => {
    setFold(fold, fold.dataset.open === '1');
    fold.querySelector('.fold-h').addEventListener('click', () => {
      setFold(fold, !fold.classList.contains('open'));
      save({ page_folds: foldStates() });
    });
  });
}

// Links inside translated texts open pages here; they carry no address that could open
// elsewhere.
export function bindGoLinks() {
  const open = (e) => {
    const link = e.target.closest('[data-go-link]');
    if (!link) return;
    e.preventDefault();
    if (e.type === 'click') go(link.dataset.goLink);
  };
  document.addEventListener('click', open);
  document.addEventListener('auxclick', open);
}

// ---------------------------------------------------------------------------------------------
// Render: everything that follows the host state

function statusText() {
  if (hostState.phase === 1) return 'Слушаю…';
  if (hostState.phase === 2) return 'Распознаю…';
  if (hostState.downloading) return 'Скачиваю модель…';
  if (hostState.model_loading) return 'Подготавливаю модель…';
  if (hostState.model_ready) return hostState.settings.private_mode ? 'Готов · приватно' : 'Готов';
  return 'Нет модели';
}

export function renderStatus() {
  $('statusText').textContent = t(statusText());
  const status = $('status');
  status.classList.toggle('rec', hostState.phase === 1);
  status.classList.toggle('warn', hostState.phase !== 1 && !hostState.model_ready && !hostState.model_loading);
  $('acctMark').classList.toggle('priv', !!hostState.settings.private_mode);
  // Without a panel showing the tray icon, quitting is offered here.
  $('quitApp').hidden = hostState.tray !== false;
}

// Redraws everything that follows the host state, once the first state is there.
export function render() {
  if (!hostState) return;
  for (const draw of drawings) draw();
}
