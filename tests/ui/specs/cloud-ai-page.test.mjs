// The cloud AI page: provider catalogue and key flags from stubbed `ai_info` replies, key checks
// answered by stubs (nothing leaves the machine), settings saved by the real program.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openMain, seededUser, until, useSeededProgram } from '../lib/harness.mjs';

const ctx = useSeededProgram({ settings: { model_catalog: 1, onboarded: true, ui_language: 'ru', cloud_stt: true } });

const provider = (id, models) => ({ id, title: id.toUpperCase(), key_hint: `${id}-…`, console: `https://${id}.example/keys`, models });
const info = (keys) => ({
  providers: [
    provider('claude', [{ id: 'c1', title: 'C1' }, { id: 'c2', title: 'C2' }]),
    provider('openai', [{ id: 'gpt-5.5', title: 'G1' }, { id: 'g2', title: 'G2' }]),
    provider('gemini', [{ id: 'm1', title: 'M1' }]),
  ],
  modes: [],
  keys,
  local_ready: false,
  stt_models: [['gpt-transcribe', 'T1'], ['gpt-4o-mini-transcribe', 'T2']],
});
const NO_KEYS = info([['claude', false], ['openai', false], ['gemini', false]]);
const CLAUDE_KEY = info([['claude', true], ['openai', false], ['gemini', false]]);

const view = (page) =>
  page.evaluate(() => ({
    status: document.getElementById('keyStatus').textContent,
    placeholder: document.getElementById('apiKey').placeholder,
    value: document.getElementById('apiKey').value,
    del: !document.getElementById('delKey').hidden,
    danger: document.getElementById('sttHint').classList.contains('danger'),
  }));

test('a blank key sends nothing; a refused key stays typed; an accepted one turns cloud AI on and is never shown', async () => {
  const page = await openMain(ctx.browser.context, ctx.program.address, { stubs: { ai_info: NO_KEYS } });
  await page.click('.nav[data-go="cloudai"]');
  await until(async () => (await view(page)).status === 'Ключа нет');
  assert.deepEqual(await view(page), { status: 'Ключа нет', placeholder: 'claude-…', value: '', del: false, danger: true });

  await page.fill('#apiKey', '   ');
  await page.click('#saveKey');
  assert.equal((await view(page)).status, 'Ключа нет');
  assert.ok(!page.calls.some((c) => c.cmd === 'ai_save_key'));

  page.stubs.ai_save_key = { err: 'Ключ Claude (Anthropic) не подходит. Проверьте его в личном кабинете' };
  await page.fill('#apiKey', '  sk-secret-1  ');
  await page.click('#saveKey');
  await until(async () => (await view(page)).status.startsWith('Ключ Claude'));
  assert.equal((await view(page)).value, '  sk-secret-1  ');
  assert.equal(ctx.user.read('settings.json').cloud_ai ?? false, false);

  page.stubs.ai_save_key = null;
  page.stubs.ai_info = CLAUDE_KEY;
  await page.click('#saveKey');
  await until(async () => (await view(page)).status === 'Ключ сохранён ✓');
  const saved = page.calls.filter((c) => c.cmd === 'ai_save_key').map((c) => c.args);
  assert.deepEqual(saved.at(-1), { provider: 'claude', key: 'sk-secret-1' });
  assert.deepEqual(await view(page), {
    status: 'Ключ сохранён ✓',
    placeholder: '••••••••  (введите новый, чтобы заменить)',
    value: '',
    del: true,
    danger: true,
  });
  await until(() => ctx.user.read('settings.json').cloud_ai === true);
  assert.ok(!(await page.content()).includes('sk-secret-1'));

  page.stubs.ai_info = NO_KEYS;
  await page.click('#delKey');
  await until(async () => (await view(page)).status === 'Ключа нет');
  assert.deepEqual(page.calls.filter((c) => c.cmd === 'ai_save_key').at(-1).args, { provider: 'claude', key: '' });
  assert.deepEqual(page.consoleErrors, []);
  await page.close();
});

test('the service list drives the key status and models; "Проверить" shows the host answer or error', async () => {
  const page = await openMain(ctx.browser.context, ctx.program.address, { stubs: { ai_info: CLAUDE_KEY, ai_test: { err: 'Ключ облачного ИИ не указан' } } });
  await page.click('.nav[data-go="cloudai"]');
  await until(async () => (await view(page)).status === 'Ключ сохранён ✓');
  await page.selectOption('#provider', 'openai');
  await until(async () => (await view(page)).status === 'Ключа нет');
  assert.equal(await page.locator('#cloudModel').inputValue(), 'gpt-5.5');
  await page.selectOption('#cloudModel', 'g2');
  await until(() => ctx.user.read('settings.json').cloud_model_openai === 'g2');
  await page.click('#aiTest');
  await until(async () => (await page.locator('#aiTestOut').innerText()) === 'Ключ облачного ИИ не указан');
  page.stubs.ai_test = 'Ответ за 1,2 с: <b>Да</b>';
  await page.click('#aiTest');
  await until(async () => (await page.locator('#aiTestOut').innerText()) === 'Ответ за 1,2 с: <b>Да</b>');
  assert.deepEqual(page.consoleErrors, []);
  await page.close();
});

test('modes page: the mark, the foot line and the availability hint with its links', async () => {
  const modes = [{ id: 'plain', title: 'Обычный', summary: 's' }, { id: 'code', title: 'Код', summary: '<i>x</i>' }];
  const page = await openMain(ctx.browser.context, ctx.program.address, { stubs: { ai_info: { ...NO_KEYS, modes } } });
  await page.click('.nav[data-go="modes"]');
  await until(async () => (await page.locator('#modesList .mode').count()) === 2);
  const base = await page.evaluate(async () => (await import('/main/shared.js')).hostState.settings);
  const hint = () => page.locator('#modesAiHint').isVisible();
  const cases = [
    [{ dictation_mode: 'plain', cloud_ai: false, cloud_provider: 'claude' }, { ...NO_KEYS, modes }, false, 'plain'],
    [{ dictation_mode: 'code', cloud_ai: false, cloud_provider: 'claude' }, { ...NO_KEYS, modes }, true, 'code'],
    [{ dictation_mode: 'code', cloud_ai: true, cloud_provider: 'claude' }, { ...CLAUDE_KEY, modes }, false, 'code'],
    [{ dictation_mode: 'nope', cloud_ai: true, cloud_provider: 'openai' }, { ...CLAUDE_KEY, modes }, true, ''],
    [{ dictation_mode: 'email', cloud_ai: false, cloud_provider: 'claude' }, { ...NO_KEYS, modes, local_ready: true }, false, ''],
  ];
  for (const [settings, reply, shown, marked] of cases) {
    await page.evaluate(async ([reply, settings]) => {
      (await import('/main/ai.js')).setAiInfo(reply);
      Object.assign((await import('/main/shared.js')).hostState.settings, settings);
      (await import('/main/frame.js')).render();
    }, [reply, { ...base, ...settings }]);
    assert.equal(await hint(), shown, JSON.stringify(settings));
    const on = await page.evaluate(() => [...document.querySelectorAll('.mode.on')].map((b) => b.dataset.mode).join());
    assert.equal(on, marked, JSON.stringify(settings));
  }
  assert.equal(await page.locator('#modesList i').count(), 0, 'summaries stay text');
  await page.evaluate(async () => {
    (await import('/main/shared.js')).hostState.settings.hotkey_cycle_mode = 'Ctrl+Alt+M';
    (await import('/main/frame.js')).render();
  });
  assert.equal(await page.locator('#modesFoot').innerText(), 'Переключать режим: Ctrl + Alt + M или в меню Morvane в трее.');
  await page.evaluate(async () => {
    (await import('/main/shared.js')).hostState.settings.dictation_mode = 'code';
    (await import('/main/ai.js')).aiInfo.local_ready = false;
    (await import('/main/frame.js')).render();
  });
  await page.click('#modesAiHint [data-go-link="cloudai"]');
  assert.ok(await page.locator('#p-cloudai').isVisible());
  await page.click('.nav[data-go="modes"]');
  await page.click('[data-mode="plain"]');
  await until(() => ctx.user.read('settings.json').dictation_mode === 'plain');
  assert.deepEqual(page.consoleErrors, []);
  await page.close();
});
