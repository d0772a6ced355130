// The per-application rules editor of the dictation page.
import { aiInfo, loadAiInfo } from './ai.js';
import { $, el, errText, invoke, queued, t } from './shared.js';

let appRules = []; // the rules as the host last gave them
let LANGS = [];

function ruleSelect(options, value, onChange) {
  const select = el('select', 'field');
  for (const [v, text] of options) select.append(new Option(text, v));
  select.value = value;
  if (select.selectedIndex < 0) select.selectedIndex = 0;
  select.addEventListener('change', () => onChange(select.value));
  return select;
}

function ruleCheck(label, checked, onChange) {
  const box = el('input');
  box.type = 'checkbox';
  box.checked = checked;
  box.addEventListener('change', () => onChange(box.checked));
  const wrap = el('label');
  wrap.append(box, el('span', '', t(label)));
  return wrap;
}

function saveRules() {
  const rules = appRules.map((r) => ({ ...r }));
  return queued(() => invoke('save_app_rules', { rules }).catch((e) => ($('ruleErr').textContent = errText(e))));
}

function ruleRow(rule, index) {
  const change = (field) => (value) => {
    rule[field] = value;
    saveRules();
  };
  const modes = [['', t('Режим как выбрано')], ...((aiInfo && aiInfo.modes) || []).map((m) => [m.id, t(m.title)])];
  const opts = el('div', 'rule-opts');
  opts.append(
    ruleCheck('с маленькой буквы', rule.lowercase_start, change('lowercase_start')),
    ruleCheck('без точки в конце', rule.no_trailing_period, change('no_trailing_period')),
    ruleSelect(LANGS, rule.language, change('language')),
    ruleSelect(modes, rule.mode, change('mode')),
  );
  const head = el('div', 'rule-name');
  head.append(el('b', '', rule.name), ' ', el('span', 'h', rule.exe));
  const text = el('div', 'rule-text');
  text.append(head, opts);
  const remove = el('button', 'ghost', t('Удалить'));
  remove.addEventListener('click', () => {
    appRules.splice(index, 1);
    saveRules().then(loadRules);
  });
  const row = el('div', 'row rule');
  row.append(text, remove);
  return row;
}

function renderRules() {
  $('rulesList').replaceChildren(...appRules.map(ruleRow));
}

async function loadRules() {
  try {
    appRules = await invoke('get_app_rules');
  } catch (e) {
    return;
  }
  renderRules();
  let apps;
  try {
    apps = await invoke('running_apps');
  } catch (e) {
    $('ruleErr').textContent = errText(e);
    return;
  }
  $('ruleErr').textContent = '';
  const select = $('ruleApp');
  select.replaceChildren(new Option(t('Добавить приложение…'), ''));
  for (const app of apps) {
    if (appRules.some((r) => r.exe === app.exe)) continue;
    const option = new Option(`${app.name} (${app.exe})`, app.exe);
    option.dataset.name = app.name;
    select.append(option);
  }
}

export function bindRules() {
  LANGS = [
    ['', t('Язык как в настройках')],
    ['ru', 'Русский'],
    ['en', 'English'],
    ['uk', 'Українська'],
    ['de', 'Deutsch'],
    ['es', 'Español'],
    ['fr', 'Français'],
    ['auto', t('Авто')],
  ];
  $('ruleApp').addEventListener('change', (e) => {
    const option = e.target.selectedOptions[0];
    if (!option || !option.value) return;
    appRules.push({ exe: option.value, name: option.dataset.name, lowercase_start: true, no_trailing_period: true, language: '', mode: '' });
    saveRules().then(loadRules);
  });
  $('ruleAppsRefresh').addEventListener('click', loadRules);
}

// Opening the dictation page: the rules, and once the AI information for their mode menus.
export function openRules() {
  if (!aiInfo) loadAiInfo().then(renderRules);
  loadRules();
}
