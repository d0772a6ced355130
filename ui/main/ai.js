// The modes and cloud AI pages, both drawn from the host's AI information.
import { $, el, errText, escapeHtml, goLink, hkText, hostState, invoke, save, t } from './shared.js';

export let aiInfo = null; // the host's ai_info: modes, services, stored keys

// Replaces the AI information, as a reply of the host would.
export function setAiInfo(info) {
  aiInfo = info;
}

export function loadAiInfo() {
  return invoke('ai_info').then(
    (info) => (aiInfo = info),
    () => {},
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
  const s = hostState.settings;
  return (s.cloud_ai === true && hasKey(s.cloud_provider)) || aiInfo.local_ready === true;
}

function modeButton(mode) {
  const b = el('button', 'mode' + (mode.id === hostState.settings.dictation_mode ? ' on' : ''));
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
  const s = hostState.settings;
  $('modesList').replaceChildren(...aiInfo.modes.map(modeButton));
  $('modesFoot').textContent = s.hotkey_cycle_mode
    ? t('Переключать режим: {} или в меню Morvane в трее.', hkText(s.hotkey_cycle_mode))
    : t('Переключать режим можно в меню Morvane в трее.');
  $('modesAiHint').hidden = aiAvailable() || s.dictation_mode === 'plain';
}

export function renderAi() {
  if (!aiInfo || !hostState) return;
  renderModes();
  renderCloud();
}

export function loadAi() {
  return loadAiInfo().then(renderAi);
}

export function bindModes() {
  const parts = escapeHtml(t('Режимам нужен ИИ: скачайте модель в «{}» или подключите «{}».')).split('{}');
  if (parts.length === 3) $('modesAiHint').innerHTML = parts[0] + goLink('ai', 'ИИ и модели') + parts[1] + goLink('cloudai', 'Облачный ИИ') + parts[2];
}

// ---------------------------------------------------------------------------------------------
// Cloud AI page: the service, its key (the page only learns whether one is stored), the tasks

function shownProvider() {
  const id = hostState.settings.cloud_provider;
  return aiInfo.providers.find((p) => p.id === id) || aiInfo.providers[0];
}

const hasKey = (id) => aiInfo.keys.some(([provider, stored]) => provider === id && stored);

function fillSelect(select, options, value) {
  select.replaceChildren(...options.map(([id, text]) => new Option(text, id, false, id === value)));
  if (!options.some(([id]) => id === value)) select.selectedIndex = 0;
}

function renderCloud() {
  const s = hostState.settings;
  const shown = shownProvider();
  if (!shown) return;
  fillSelect($('provider'), aiInfo.providers.map((p) => [p.id, p.title]), shown.id);
  const model = s['cloud_model_' + shown.id] || (shown.models[0] || {}).id;
  fillSelect($('cloudModel'), shown.models.map((m) => [m.id, t(m.title)]), model);
  const stored = hasKey(shown.id);
  $('keyStatus').textContent = t(stored ? 'Ключ сохранён ✓' : 'Ключа нет');
  $('apiKey').placeholder = stored ? t('••••••••  (введите новый, чтобы заменить)') : shown.key_hint;
  $('delKey').hidden = !stored;
  fillSelect($('sttModel'), aiInfo.stt_models.map(([id, name]) => [id, t(name)]), s.cloud_stt_model);
  $('sttHint').classList.toggle('danger', s.cloud_stt === true && !hasKey('openai'));
}

async function saveKey() {
  const key = $('apiKey').value.trim();
  if (!key) return;
  const button = $('saveKey');
  button.disabled = true;
  $('keyStatus').textContent = t('Проверяю ключ…');
  try {
    await invoke('ai_save_key', { provider: hostState.settings.cloud_provider, key });
  } catch (e) {
    $('keyStatus').textContent = errText(e);
    button.disabled = false;
    return;
  }
  $('apiKey').value = '';
  if (!hostState.settings.cloud_ai) await save({ cloud_ai: true });
  button.disabled = false;
  loadAi();
}

export function bindCloud() {
  $('provider').addEventListener('change', () => save({ cloud_provider: $('provider').value }));
  $('cloudModel').addEventListener('change', () => save({ ['cloud_model_' + hostState.settings.cloud_provider]: $('cloudModel').value }));
  $('sttModel').addEventListener('change', () => save({ cloud_stt_model: $('sttModel').value }));
  $('console').addEventListener('click', (e) => {
    e.preventDefault();
    const provider = aiInfo && aiInfo.providers.find((p) => p.id === hostState.settings.cloud_provider);
    if (provider) invoke('open_url', { url: provider.console }).catch(() => {});
  });
  $('saveKey').addEventListener('click', saveKey);
  $('delKey').addEventListener('click', () =>
    invoke('ai_save_key', { provider: hostState.settings.cloud_provider, key: '' }).then(loadAi, loadAi),
  );
  $('aiTest').addEventListener('click', () => {
    $('aiTestOut').textContent = t('Спрашиваю…');
    invoke('ai_test').then(
      (answer) => ($('aiTestOut').textContent = String(answer)),
      (e) => ($('aiTestOut').textContent = errText(e)),
    );
  });
}

