// The first-run overlay: choosing and downloading a model, then the microphone and a first try.
import { render } from './frame.js';
import { historyEntries } from './home.js';
import { $, download, el, errText, hkText, hostState, invoke, save, t } from './shared.js';

export let onbModel = 'turbo';
let onbMic = null;
let onbMicAt = 0;
let onbSince = null;

export function setOnbModel(id) {
  onbModel = id;
}

export function renderOnboarding() {
  const haveModel = hostState.models.some((m) => m.downloaded);
  $('onb').hidden = haveModel && hostState.settings.onboarded;
  $('onbPick').hidden = haveModel;
  $('onbSteps').hidden = !haveModel;
  const models = hostState.models.map((m) => {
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
  go.textContent = t(hostState.downloading ? 'Скачиваю…' : 'Скачать и начать');
  go.disabled = !!hostState.downloading;
  $('onbBarBox').hidden = !hostState.downloading;
  if (haveModel && !hostState.settings.onboarded) renderSteps();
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

export function renderSteps() {
  askMicAccess();
  if (onbSince === null) onbSince = Date.now() / 1000 - 5;
  const tried = historyEntries.some((e) => e.date > onbSince);
  const devices = hostState.devices || [];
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
    $('onbMicH').textContent = t('Найден: {}. Выбрать другой можно в «Диктовке».', hostState.settings.microphone || devices[0]);
  } else {
    $('onbMicH').textContent = t(micHint);
  }
  $('onbMicBtn').hidden = onbMic !== 'denied';
  step('onbTryT', '2. Попробуйте', tried);
  let tryHint = 'Поставьте курсор в любое поле, нажмите сочетание, скажите фразу и нажмите его ещё раз.';
  if (tried) tryHint = 'Отлично, всё работает!';
  else if (!hostState.model_ready) tryHint = 'Подготавливаю модель…';
  $('onbTryH').textContent = t(tryHint);
  $('onbKey').textContent = hkText(hostState.settings.hotkey);
  const done = micOk && tried;
  $('onbDone').textContent = t(done ? 'Готово' : 'Пропустить');
  $('onbDone').className = done ? 'btn' : 'ghost';
}

export function bindOnboarding() {
  const onbLang = $('onbLang');
  for (const option of $('lang').options) onbLang.append(option.cloneNode(true));
  onbLang.addEventListener('change', () => save({ speech_lang: onbLang.value }));
  $('onbGo').addEventListener('click', () => download(onbModel));
  $('onbMicBtn').addEventListener('click', () => invoke('open_url', { url: 'ms-settings:privacy-microphone' }).catch(() => {}));
  $('onbDone').addEventListener('click', () => invoke('finish_onboarding').catch(() => {}));
}

