// The dictation settings page: its switches, fields and the model line.
import { go } from './frame.js';
import { bindRules } from './rules.js';
import { $, accelName, hostState, invoke, save, setUnlessFocused, t } from './shared.js';

const fieldTimers = {}; // the pending delayed save of each free-text field

// Every setting switch shows its setting.
export function renderSwitches() {
  document.querySelectorAll('[data-set]').forEach((box) => (box.checked = hostState.settings[box.dataset.set] === true));
}

export function renderFields() {
  const s = hostState.settings;
  $('lang').value = s.speech_lang;
  $('onbLang').value = s.speech_lang;
  $('translateTo').value = s.translate_to;
  $('duck').value = String(s.duck_volume);
  const micSel = $('mic-sel');
  micSel.replaceChildren(new Option(t('Как в системе'), ''));
  for (const name of hostState.devices || []) micSel.append(new Option(name, name, false, name === s.microphone));
  if (!(hostState.devices || []).includes(s.microphone)) micSel.value = '';
  setUnlessFocused($('volume'), s.sound_volume);
  setUnlessFocused($('vocab'), s.vocabulary);
  setUnlessFocused($('parasites'), s.parasite_words);
  $('parasiteRow').hidden = !s.remove_parasites;
}

export function renderModelLine() {
  const s = hostState.settings;
  const model = hostState.models.find((m) => m.id === s.speech_model);
  let line = model ? t(model.title) : t('Нет модели');
  if (hostState.accel) line += ' · ' + accelName(hostState.accel);
  if (s.gigaam && hostState.gigaam && hostState.gigaam.ready) line += ' · ' + t('русский — GigaAM');
  $('dictModel').textContent = line;
}

// Saves a free-text field 600 ms after its last input; each field has its own timer.
function debounced(input, key) {
  input.addEventListener('input', () => {
    clearTimeout(fieldTimers[key]);
    fieldTimers[key] = setTimeout(() => save({ [key]: input.value }), 600);
  });
}

export function bindDictation() {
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

