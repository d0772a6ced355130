// The general settings, account and about pages, the look (appearance, theme, panel style) and
// the update notice.
import { loadHistory } from './home.js';
import { $, el, errText, hostState, invoke, save, setUnlessFocused, t } from './shared.js';

// ---------------------------------------------------------------------------------------------
// Look: appearance and themes

const THEMES = [
  ['graphite', 'Графит', '#C6F45A', '#15161A'],
  ['mint', 'Мята', '#3DDC97', '#0E1A18'],
  ['ocean', 'Океан', '#5B9BFF', '#0D1424'],
  ['mono', 'Моно', '#F2F2F2', '#0F0F10'],
];
const darkScheme = window.matchMedia('(prefers-color-scheme: dark)');

export function applyLook() {
  if (!hostState) return;
  const s = hostState.settings;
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

export function bindLook() {
  darkScheme.addEventListener('change', applyLook);
  $('appearance').addEventListener('change', (e) => save({ appearance: e.target.value }));
  $('uiLang').addEventListener('change', async (e) => {
    if (await save({ ui_language: e.target.value })) location.reload();
  });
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

export function loadAutostart() {
  invoke('get_autostart').then((on) => ($('autostart').checked = on === true), () => {});
}

export function renderAbout() {
  $('aboutVer').textContent = hostState ? t('Версия {}', hostState.version) : '';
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

export function renderBasics() {
  $('retention').value = String(hostState.settings.retention_days);
  $('accVer').textContent = t('Версия {}', hostState.version);
  $('mail').textContent = hostState.support;
  $('reportHint').textContent =
    t('В отчёт входят версия, модель компьютера, настройки и технический журнал. Ключи, словарь и текст диктовок в него не попадают. Отчёт сохранится в «Загрузки», и откроется письмо на {}: приложите к нему файл.', hostState.support);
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
      $('updStatus').textContent = t('У вас последняя версия: {}', hostState.version);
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

export function bindBasics() {
  $('autostart').addEventListener('change', (e) =>
    invoke('set_autostart', { on: e.target.checked }).catch(loadAutostart),
  );
  $('retention').addEventListener('change', (e) => save({ retention_days: Number(e.target.value) }).then(loadHistory));
  hostLink('audioDir', () => invoke('open_audio_dir').catch(() => {}));
  $('dataDir').addEventListener('click', () => invoke('open_data_dir').catch(() => {}));
  $('updCheck').addEventListener('click', checkUpdate);
  $('report').addEventListener('click', sendReport);
  hostLink('mail', () => invoke('open_url', { url: 'mailto:' + hostState.support }).catch(() => {}));
  hostLink('site', () => invoke('open_url', { url: SITE }).catch(() => {}));
}

// ---------------------------------------------------------------------------------------------
// Update notice: the home card while the update waits, the window once per version

let updShown = null;

export function renderUpdate() {
  const ready = hostState && hostState.update_ready;
  $('updCard').hidden = !(ready && hostState.phase === 0);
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
  hostState.update_ready = found;
  renderUpdate();
}

export function bindUpdate() {
  $('updInstall').addEventListener('click', installUpdate);
  $('updRestart').addEventListener('click', installUpdate);
  $('updLater').addEventListener('click', () => $('updModal').classList.remove('on'));
  document.addEventListener('visibilitychange', renderUpdate);
}

