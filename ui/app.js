// The main page's entry module. The page keeps no data of its own: it asks the host for the state
// and the lists, sends every change back as a host command and redraws when the host's events
// come. The pages live in main/ (ui/README.md says which module owns which page); this module
// wires them: what opening a page loads, what a redraw draws, the host's events, the start.
import { applyLook, bindBasics, bindLook, bindUpdate, loadAutostart, renderAbout, renderBasics, renderUpdate } from './main/basics.js';
import { bindCloud, bindModes, loadAi, renderAi } from './main/ai.js';
import { bindDictation, renderFields, renderModelLine, renderSwitches } from './main/dictation.js';
import { bindFolds, bindGoLinks, go, render, renderFolds, renderStatus, setDrawings, setPageOpeners } from './main/frame.js';
import { bindHistory, loadHistory, renderHomeState } from './main/home.js';
import { bindHotkeys, renderHotkeys } from './main/hotkeys.js';
import { loadDavinci } from './main/integrations.js';
import { bindLibrary, loadLibrary } from './main/library.js';
import { bindMedia } from './main/media.js';
import { bindMeetings, loadMeetings } from './main/meetings.js';
import { bindModels, loadLlm, onLlmProgress, renderSpeech } from './main/models.js';
import { bindOnboarding, renderOnboarding } from './main/onboarding.js';
import { openRules } from './main/rules.js';
import { $, hostState, invoke, listen, merge, stateHasArrived, t } from './main/shared.js';

// What opening a page loads.
setPageOpeners({
  start: loadHistory,
  notes: loadHistory,
  archive: loadHistory,
  vocabulary: loadLibrary,
  snippets: loadLibrary,
  ai: loadLlm,
  basics: loadAutostart,
  integrations: () => loadDavinci().catch(() => {}),
  about: renderAbout,
  meetings: loadMeetings,
  cloudai: loadAi,
  modes: loadAi,
  dictation: openRules,
});

// What a redraw draws, in this order.
setDrawings([
  renderStatus,
  renderFolds,
  renderHomeState,
  renderSwitches,
  renderFields,
  renderHotkeys,
  renderModelLine,
  renderOnboarding,
  renderSpeech,
  renderAi,
  renderBasics,
]);

// ---------------------------------------------------------------------------------------------
// Host events and start

function onModelProgress([id, fraction]) {
  const p = Math.round(fraction * 100);
  $('onbBar').style.width = p + '%';
  const label = document.querySelector(`[data-prog="${CSS.escape(String(id))}"]`);
  if (label) label.textContent = `${t('Скачиваю…')} ${p}%`;
  if (hostState && hostState.downloading) $('banner').textContent = `${t('Скачиваю модель распознавания…')} ${p}%`;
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
  stateHasArrived();
}

async function boot() {
  await I18N.load();
  I18N.apply();
  document.documentElement.style.visibility = '';
  document.querySelectorAll('[data-go]').forEach((b) => b.addEventListener('click', () => go(b.dataset.go)));
  bindGoLinks();
  $('quitApp').addEventListener('click', () => invoke('quit_app').catch(() => {}));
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
