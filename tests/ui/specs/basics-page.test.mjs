// General settings, account and about: start-up entry against the real program, the update check
// and the problem report with stubbed replies.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openMain, seededUser, startProgram, until, useSeededProgram } from '../lib/harness.mjs';

const ctx = useSeededProgram({ settings: { model_catalog: 1, onboarded: true, ui_language: 'ru' } });

const text = (page, id) => page.locator('#' + id).innerText();

test('start-up entry, retention and the update check', async () => {
  const page = await openMain(ctx.browser.context, ctx.program.address);
  await page.click('.nav[data-go="basics"]');
  await until(() => page.calls.some((c) => c.cmd === 'get_autostart'));
  const before = await page.locator('#autostart').isChecked();
  await page.click('#autostart + span');
  await until(async () => (await page.evaluate(() => HostBridge.core.invoke('get_autostart'))) === !before);

  await page.selectOption('#retention', '7');
  await until(() => ctx.user.read('settings.json').retention_days === 7);

  const version = await page.evaluate(() => S.version);
  const cases = [
    [{ version: '9.9.9', notes: 'n', url: 'u' }, 'Доступна версия 9.9.9'],
    [null, `У вас последняя версия: ${version}`],
    [{ err: 'Нет связи' }, ''],
  ];
  for (const [reply, status] of cases) {
    page.stubs.update_check = reply;
    await page.click('#updCheck');
    await until(async () => (await page.locator('#updCheck').isEnabled()) && (await text(page, 'updStatus')) === status);
    if (await page.locator('#updModal.on').count()) await page.click('#updLater');
  }
  assert.deepEqual(page.consoleErrors, []);
  await page.close();
});

test('about: version, components as text, and the report note kept on failure', async () => {
  const page = await openMain(ctx.browser.context, ctx.program.address, { stubs: { send_report: { err: 'Не удалось сохранить: {}' }, open_url: null } });
  await page.click('#acct');
  await page.click('#p-account button:has-text("О программе")');
  assert.deepEqual(
    await page.evaluate(() => [...document.querySelectorAll('.nav.on')].map((b) => b.dataset.go)),
    ['basics'],
  );
  assert.equal(await text(page, 'aboutVer'), 'Версия ' + (await page.evaluate(() => S.version)));
  assert.equal(await page.locator('#components .row').count(), 15);
  // The desktop's libraries are credited under their own licences (the package's copyright file
  // names the same).
  assert.equal(
    await page.locator('#components .row', { hasText: 'WebKitGTK' }).locator('.lic').textContent(),
    'LGPL 2.1 / BSD',
  );
  assert.ok((await text(page, 'reportHint')).includes(await page.evaluate(() => S.support)));

  await page.fill('#reportNote', 'в 15:30 не вставился текст');
  await page.click('#report');
  await until(async () => (await text(page, 'reportOut')).startsWith('Не удалось сохранить'));
  assert.equal(await page.locator('#reportNote').inputValue(), 'в 15:30 не вставился текст');
  page.stubs.send_report = null;
  await page.click('#report');
  await until(async () => (await text(page, 'reportOut')) === 'Отчёт сохранён в «Загрузки», письмо открыто');
  assert.equal(await page.locator('#reportNote').inputValue(), '');
  assert.deepEqual(page.calls.filter((c) => c.cmd === 'send_report').at(-1).args, { note: 'в 15:30 не вставился текст' });

  await page.click('#mail');
  await until(() => page.calls.some((c) => c.cmd === 'open_url'));
  assert.match(page.calls.find((c) => c.cmd === 'open_url').args.url, /^mailto:/);
  await page.click('.back-link');
  assert.ok(await page.locator('#p-basics').isVisible());
  assert.deepEqual(page.consoleErrors, []);
  await page.close();
});

test('update notice: once per version, again after a manual check, translated phrase outside Russian', async () => {
  const page = await openMain(ctx.browser.context, ctx.program.address, { stubs: { update_install: null } });
  const modal = () => page.locator('#updModal.on').count();
  const ready = { version: '2.0.0', notes: 'Новое: <b>всё</b>' };
  page.sendEvent('state', { update_ready: ready, phase: 0 });
  await until(async () => (await modal()) === 1);
  assert.equal(await text(page, 'updTitle'), 'Доступна версия 2.0.0');
  assert.equal(await text(page, 'updNotes'), 'Новое: <b>всё</b>');
  assert.equal(await page.locator('#updCard').isVisible(), true);
  await page.click('#updLater');
  page.sendEvent('state', { update_ready: ready, phase: 1 });
  await until(async () => !(await page.locator('#updCard').isVisible()));
  assert.equal(await modal(), 0);

  page.stubs.update_check = ready;
  await page.click('.nav[data-go="basics"]');
  await page.click('#updCheck');
  await until(async () => (await modal()) === 1);
  await page.click('#updInstall');
  assert.equal(await modal(), 0);
  assert.equal(await page.locator('#updInstall').isDisabled(), true);
  assert.ok(page.calls.some((c) => c.cmd === 'update_install'));
  assert.deepEqual(page.consoleErrors, []);
  await page.close();
});

test('an English interface shows the general phrase in place of the Russian notes', async () => {
  const english = seededUser({ files: { settings: { model_catalog: 1, onboarded: true, ui_language: 'en' } } });
  const host = await startProgram({ env: english.dirs });
  try {
    const page = await openMain(ctx.browser.context, host.address);
    page.sendEvent('state', { update_ready: { version: '2.0.0', notes: 'Новое' }, phase: 0 });
    await until(() => page.locator('#updModal.on').count());
    assert.equal(await text(page, 'updNotes'), 'Fixes and improvements.');
    assert.equal(await text(page, 'updTitle'), 'Version 2.0.0 is available');
    await page.close();
  } finally {
    await host.stop();
    english.remove();
  }
});

test('integrations: the editor script is added and removed through the real program', async () => {
  const page = await openMain(ctx.browser.context, ctx.program.address);
  await page.click('.nav[data-go="integrations"]');
  await until(() => page.locator('#dvAdd').count());
  assert.match(await text(page, 'dvHint'), /«Morvane - Transcribe timeline»/);
  await page.click('#dvAdd');
  await until(() => page.locator('#dvDel').count());
  const message = await text(page, 'dvMsg');
  assert.equal(message, 'Готово. Кнопка появится в DaVinci Resolve после его установки.');
  await page.click('.nav[data-go="start"]');
  await page.click('.nav[data-go="integrations"]');
  assert.equal(await text(page, 'dvMsg'), message);
  await page.click('#dvDel');
  await until(() => page.locator('#dvAdd').count());
  assert.equal(await text(page, 'dvMsg'), '');
  assert.deepEqual(page.consoleErrors, []);
  await page.close();
});
