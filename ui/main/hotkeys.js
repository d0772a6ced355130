// The hot-key buttons of the dictation page: capturing a new chord, and passing Ctrl+Win on
// while this window has the keyboard.
import { render } from './frame.js';
import { $, hkText, hostState, invoke, save, t } from './shared.js';

let capturing = null;
let winCombo = false;

export function renderHotkeys() {
  const s = hostState.settings;
  document.querySelectorAll('[data-hk]').forEach((b) => {
    if (b !== capturing) b.textContent = hkText(s[b.dataset.hk]);
  });
  $('hkWin').hidden = s.hotkey === 'Ctrl+Win';
  const line = $('hkErr');
  if (hostState.hotkey_error && !line.textContent) line.textContent = hostState.hotkey_error + '\n' + t('Задайте другое сочетание.');
}

const MODIFIER_KEYS = ['Control', 'Shift', 'Alt', 'Meta'];

function startCapture(button) {
  if (capturing === button) return;
  if (capturing) capturing.textContent = hkText(hostState && hostState.settings[capturing.dataset.hk]);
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
  if (capturing || winCombo || !hostState || hostState.settings.hotkey !== 'Ctrl+Win') return;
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

export function bindHotkeys() {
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

