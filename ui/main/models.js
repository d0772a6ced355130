// The models page: speech models (from the state) and the local language models (from llm_info).
import { $, accelName, download, el, hostState, invoke, pct, save, t } from './shared.js';

let llmInfo = null;
let llmTick = 0;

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
  const s = hostState.settings;
  const inUse = s.speech_model === m.id && hostState.model_ready;
  let action = [];
  if (hostState.downloading === m.id) action = [progLabel(m.id)];
  else if (m.downloaded && s.speech_model === m.id) action = [];
  else if (m.downloaded) action = [ghost('Использовать', 'data-use', m.id, () => save({ speech_model: m.id }))];
  else
    action = [ghost('Скачать', 'data-dl', m.id, () => download(m.id, 'modelsErr'))];
  const title = t(m.title) + (inUse ? ' · ' + t('используется') : '');
  return modelRow(title, `${t(m.hint)} · ${t('{} МБ', m.size_mb)}`, action).row;
}

const GIGA_HINT =
  'Обучена на русской речи: лучше Whisper разбирает живой разговор, быстрые реплики и записи с шумом, быстро работает даже без видеокарты. Но английские слова и названия (Photoshop, Google) часто коверкает. Только для русского языка, остальные распознаёт Whisper';

function gigaRow() {
  const g = hostState.gigaam || { downloaded: false, ready: false, size_mb: 215 };
  const on = hostState.settings.gigaam === true;
  let action;
  if (hostState.downloading === 'gigaam') action = [progLabel('gigaam')];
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
  } else
    action = [ghost('Скачать', 'data-dl', 'gigaam', () => download('gigaam', 'modelsErr'))];
  const title = t('Русская модель GigaAM-v3 (Сбер)') + (on && g.ready ? ' · ' + t('используется') : '');
  return modelRow(title, `${t(GIGA_HINT)} · ${t('{} МБ', g.size_mb)}`, action).row;
}

function accelRow() {
  const hint = hostState.accel === 'Процессор'
    ? 'Распознавание идёт на процессоре. Если оно медленное, выберите модель поменьше или пришлите отчёт: «Общие → Сообщить о проблеме»'
    : 'Ускорение на видеокарте включено';
  return modelRow(t('Распознавание: {}', accelName(hostState.accel)), t(hint), []).row;
}

// The model's title without a trailing part in parentheses: "Точная (Whisper…)" gives "Точная".
function shortTitle(id) {
  const model = hostState.models.find((m) => m.id === id);
  return model ? t(model.title).replace(/\s*[(（][^]*[)）]$/, '') : '';
}

export function renderSpeech() {
  const rows = hostState.models.map(speechRow);
  rows.push(gigaRow());
  if (hostState.accel) rows.push(accelRow());
  $('modelsCard').replaceChildren(...rows);
  let status = t('Не скачана');
  if (hostState.downloading && hostState.downloading !== 'gigaam') status = t('Скачиваю…');
  else if (hostState.model_ready) status = t('Готово · {}', shortTitle(hostState.settings.speech_model));
  else if (hostState.model_loading) status = t('Подготовка…');
  $('speechStatus').textContent = status;
  $('speechStatus').classList.toggle('ok', !!hostState.model_ready);
}

function llmRow(m) {
  const busy = llmInfo.downloading && llmInfo.downloading[0] === m.id;
  let size = `${t(m.size_text)} · ${t('нужно от {} ГБ памяти', m.min_ram)}`;
  if (llmInfo.ram_gb < m.min_ram) size += ' — ' + t('на этом компьютере может работать медленно');
  const del = () => ghost('Удалить', 'data-ldel', m.id, () => {
    if (confirm(t('Удалить модель с компьютера?'))) invoke('llm_delete', { id: m.id }).then(loadLlm);
  });
  let action;
  if (busy) action = [el('span', 'h', `${t('Скачиваю…')} ${pct(llmInfo.downloading[1])}%`)];
  else if (m.downloaded && m.id === llmInfo.current) action = [el('span', 'h', t(llmInfo.ready ? 'Используется' : 'Готовлю…')), del()];
  else if (m.downloaded) {
    action = [ghost('Использовать', 'data-luse', m.id, () => invoke('llm_select', { id: m.id }).then(loadLlm)), del()];
  } else {
    const b = ghost('Скачать', 'data-ldl', m.id, () => {
      invoke('llm_download', { id: m.id }).catch((e) => alert(t(String(e))));
      setTimeout(loadLlm, 300);
    });
    b.disabled = !!llmInfo.downloading;
    action = [b];
  }
  const { row, text } = modelRow(`${m.title} · ${t(m.hint)}`, t(m.detail), action);
  text.append(el('div', 'h', size));
  if (busy) {
    const bar = el('div', 'lbar');
    const fill = el('span');
    fill.style.width = pct(llmInfo.downloading[1]) + '%';
    bar.append(fill);
    text.append(bar);
  }
  return row;
}

function renderLlm() {
  if (!llmInfo) return;
  $('llmList').replaceChildren(...llmInfo.models.map(llmRow));
  $('llmFoot').textContent = t('Оперативной памяти: {} ГБ. Модель загружается в память при первом запросе и выгружается через 5 минут без дела.', llmInfo.ram_gb);
  const current = llmInfo.models.find((m) => m.id === llmInfo.current);
  let status = t('Не скачан');
  const ok = !llmInfo.downloading && !!current && current.downloaded;
  if (llmInfo.downloading) status = t('Скачиваю… {}%', pct(llmInfo.downloading[1]));
  else if (ok) status = t('Готово · {}', current.title);
  $('llmStatus').textContent = status;
  $('llmStatus').classList.toggle('ok', ok);
}

export function loadLlm() {
  return invoke('llm_info').then((info) => {
    llmInfo = info;
    renderLlm();
  });
}

export function onLlmProgress([id, fraction]) {
  if (!llmInfo) return;
  llmInfo.downloading = id ? [id, fraction] : null;
  if (!id || Date.now() - llmTick > 500) {
    llmTick = Date.now();
    if (id) renderLlm();
    else loadLlm();
  }
}

export function bindModels() {
  document.querySelectorAll('[data-aitab]').forEach((card) =>
    card.addEventListener('click', () => {
      document.querySelectorAll('[data-aitab]').forEach((c) => c.classList.toggle('on', c === card));
      $('ai-speech').hidden = card.dataset.aitab !== 'speech';
      $('ai-llm').hidden = card.dataset.aitab !== 'llm';
    }),
  );
}

