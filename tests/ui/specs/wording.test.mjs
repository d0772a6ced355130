// The wording the user reads: no text names another system's desktop or its programs. Checks
// every translation table (its Russian source texts and its translations) and the markup and
// scripts of the pages, where the source texts are written.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const UI = fileURLToPath(new URL('../../../ui/', import.meta.url));

// Names of that desktop, its tools and its settings, in the languages of the tables.
const FOREIGN = [
  /Windows/,
  /Проводник/,
  /Блокнот/,
  /Notepad/,
  /Explorer|Explorador|Explorateur|エクスプローラー|资源管理器/,
  /Bloc de notas|Bloc-notes|Bloco de Notas|メモ帳|记事本/,
  /диспетчер[а-яё]* (учётных|задач)/i,
  /Credential Manager|Anmeldeinformationsverwaltung|Administrador de credenciales|Gestionnaire d’identification|Gerenciador de Credenciais|資格情報マネージャー|凭据管理器/,
  /Task Manager|Task-Manager|Administrador de tareas|Gestionnaire des tâches|Gerenciador de Tarefas|タスク マネージャー|任务管理器/,
];

const named = (text) => FOREIGN.filter((pattern) => pattern.test(text)).map(String);

test('no table entry names another desktop or its programs, in any language', () => {
  const tables = readdirSync(UI + 'i18n').filter((f) => f.endsWith('.json'));
  assert.equal(tables.length, 7, tables.join());
  const found = [];
  for (const file of tables) {
    for (const [source, text] of Object.entries(JSON.parse(readFileSync(UI + 'i18n/' + file, 'utf8')))) {
      for (const [side, value] of [['source', source], ['text', text]]) {
        const hits = named(value);
        if (hits.length) found.push(`${file} ${side}: ${value} (${hits.join()})`);
      }
    }
  }
  assert.deepEqual(found, []);
});

test('no page markup or page script names another desktop or its programs', () => {
  const files = readdirSync(UI, { recursive: true }).filter((f) => /\.(html|js)$/.test(f));
  assert.ok(files.includes('index.html') && files.some((f) => f.startsWith('main')), files.join());
  const found = files.flatMap((file) => named(readFileSync(UI + file, 'utf8')).map((hit) => `${file}: ${hit}`));
  assert.deepEqual(found, []);
});

// The texts the pages count with `tp`, by the key written in the page scripts.
function countedKeys() {
  const scripts = readdirSync(UI, { recursive: true }).filter((f) => f.endsWith('.js'));
  const keys = new Set();
  for (const file of scripts) {
    for (const m of readFileSync(UI + file, 'utf8').matchAll(/\btp\([^;]*?'([^']*\{\}[^']*)'\)/g)) keys.add(m[1]);
  }
  return [...keys];
}

test('every counted text has a form for one and one for many in each language that tells them apart', () => {
  const keys = countedKeys();
  assert.ok(keys.includes('{} слово|{} слова|{} слов') && keys.length >= 2, keys.join());
  const found = [];
  for (const [lang, forms] of [['en', 2], ['de', 2], ['es', 2], ['fr', 2], ['pt-BR', 2], ['ja', 1], ['zh-Hans', 1]]) {
    const table = JSON.parse(readFileSync(UI + `i18n/${lang}.json`, 'utf8'));
    for (const key of keys) {
      const text = table[key];
      if (text === undefined || text.split('|').length !== forms) found.push(`${lang}: ${key} → ${text}`);
    }
  }
  assert.deepEqual(found, []);
});
