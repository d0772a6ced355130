// The video and files page: the host's job list, with summaries and translations kept per job.
import { go } from './frame.js';
import { $, actionButton, copyText, el, errText, invoke, listen, pct, t } from './shared.js';

export let mediaJobs = [];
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
  acts.append(actionButton('Скопировать', () => copyText(job.result)), actionButton('Сохранить .txt', () => exportJob(job.id, 'txt')));
  if (job.has_segments) {
    acts.append(actionButton('Субтитры .srt', () => exportJob(job.id, 'srt')), actionButton('Для Reels и Shorts .srt', () => exportJob(job.id, 'srt_short')));
  }
  if (job.txt) acts.append(actionButton('Показать в папке', () => invoke('reveal', { path: job.txt }).catch(() => {})));
  acts.append(actionButton('Сделать выжимку', () => summarize(job.id)), translateSelect(job.id));
  const parts = [el('div', 'job-text', cut), acts];
  if (extra[job.id] !== undefined) {
    parts.push(el('div', 'job-text job-extra', extra[job.id]), actionButton('Скопировать', () => copyText(extra[job.id])));
  }
  return parts;
}

function closeJob(id) {
  const job = mediaJobs.find((j) => j.id === id);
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
  $('jobsHead').hidden = mediaJobs.length === 0;
  $('jobsCount').textContent = t('Готово {} из {}', mediaJobs.filter((j) => j.stage === 'done').length, mediaJobs.length);
  $('jobs').replaceChildren(...mediaJobs.slice().reverse().map(jobCard));
}

function onJobs(list) {
  mediaJobs = Array.isArray(list) ? list : [];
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

export function bindMedia() {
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

