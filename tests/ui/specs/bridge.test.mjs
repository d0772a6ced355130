// HostBridge in a page against a host whose dispatcher knows test commands: replies and
// rejections, call order, events to every window or to one, host listeners, file drops, and
// what happens when a window closes.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { invoke, launchBrowser, openPage, startProgram } from '../lib/harness.mjs';

let host;
let browser;
let main;
let indicator;

before(async () => {
  host = await startProgram({ bin: process.env.MORVANE_TEST_HOST });
  browser = await launchBrowser();
  main = await openPage(browser.context, host.windows.main);
  indicator = await openPage(browser.context, host.windows.indicator);
});

after(async () => {
  await browser?.close();
  const ended = await host?.stop();
  assert.deepEqual(ended, { code: 0, signal: null });
});

// Starts listening in a page; what arrives is collected in window.heard[event].
async function collect(page, event) {
  await page.evaluate(async (name) => {
    window.heard = window.heard || {};
    window.heard[name] = [];
    await HostBridge.event.listen(name, (e) => window.heard[name].push(e));
  }, event);
}

const heard = (page, event) => page.evaluate((name) => window.heard[name], event);

test('a command the dispatcher knows gets its reply; failures arrive as texts', async () => {
  assert.deepEqual(await invoke(main, 'echo', { a: [1, 'ё'], b: null }), { ok: { a: [1, 'ё'], b: null } });
  assert.deepEqual(await invoke(main, 'echo'), { ok: {} });
  assert.deepEqual(await invoke(main, 'window'), { ok: 'main' });
  assert.deepEqual(await invoke(indicator, 'window'), { ok: 'indicator' });
  assert.deepEqual(await invoke(main, 'fail', { text: 'Нет текста' }), { err: 'Нет текста' });
  assert.deepEqual(await invoke(main, 'later', { ms: 50, value: 7 }), { ok: 7 });
  assert.deepEqual(await invoke(main, 'x'), { err: 'Command x not found' });
  assert.deepEqual(await invoke(main, 'plugin:window|set_size'), {
    err: 'Command plugin:window|set_size not allowed by ACL',
  });
});

test('the plug-in namespaces exist in every page, but the access rule refuses their commands', async () => {
  for (const page of [main, indicator]) {
    const got = await page.evaluate(async () => ({
      namespaces: ['autostart', 'dialog', 'globalShortcut', 'opener', 'updater'].filter(
        (name) => typeof HostBridge[name] === 'object'),
      refusals: await Promise.all([
        HostBridge.updater.check(),
        HostBridge.opener.openUrl('https://example.org'),
        HostBridge.autostart.enable(),
      ].map((p) => p.then(() => null, (e) => e))),
    }));
    assert.deepEqual(got.namespaces, ['autostart', 'dialog', 'globalShortcut', 'opener', 'updater']);
    assert.deepEqual(got.refusals, [
      'Command plugin:updater|check not allowed by ACL',
      'Command plugin:opener|open_url not allowed by ACL',
      'Command plugin:autostart|enable not allowed by ACL',
    ]);
  }
});

test('a link meant for a new window is opened through the host, never in the page', async () => {
  const got = await main.evaluate(() => {
    const calls = [];
    const real = HostBridge.core.invoke;
    HostBridge.core.invoke = (cmd, args) => {
      calls.push([cmd, args]);
      return Promise.resolve(null);
    };
    // Runs after the opener's listener: no click of this test navigates the page.
    const stay = (e) => e.preventDefault();
    window.addEventListener('click', stay);
    const cases = [
      ['https://example.org/a', '_blank', {}],
      ['mailto:help@example.org', '', { ctrlKey: true }],
      ['tel:+100', '', { shiftKey: true }],
      ['https://example.org/b', '_blank', { altKey: true }],
      ['https://example.org/c', '_blank', { metaKey: true }],
      ['https://example.org/d', '_blank', { button: 1 }],
      ['https://example.org/e', '', {}],
      ['javascript:void 0', '_blank', {}],
      ['https://example.org/f', '_blank', {}, 'the page handles it'],
    ];
    const taken = cases.map(([href, target, mods, handled]) => {
      const a = document.createElement('a');
      a.href = href;
      if (target) a.target = target;
      if (handled) a.addEventListener('click', (e) => e.preventDefault());
      document.body.appendChild(a);
      const before = calls.length;
      a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...mods }));
      a.remove();
      return [href, calls.length > before];
    });
    window.removeEventListener('click', stay);
    HostBridge.core.invoke = real;
    return { taken, calls };
  });
  assert.deepEqual(got.taken.filter(([, taken]) => taken).map(([href]) => href), [
    'https://example.org/a',
    'mailto:help@example.org',
    'tel:+100',
  ]);
  assert.deepEqual(got.calls[0], ['open_url', { url: 'https://example.org/a' }]);
});

test('calls of one page reach the host in the order they were made', async () => {
  const settled = await main.evaluate(async () => {
    const order = [];
    const calls = [];
    calls.push(HostBridge.core.invoke('later', { ms: 100, value: 'slow' }).then((v) => order.push(v)));
    for (let n = 0; n < 200; n++) calls.push(HostBridge.core.invoke('record', { n }));
    calls.push(HostBridge.core.invoke('echo', { v: 'fast' }).then((v) => order.push(v.v)));
    await Promise.all(calls);
    return order;
  });
  // Each promise settles on its own: the quick call does not wait for the slow one.
  assert.deepEqual(settled, ['fast', 'slow']);
  const { ok } = await invoke(main, 'recorded');
  assert.deepEqual(ok, Array.from({ length: 200 }, (_, n) => n));
});

test('events go to every window and the host, or to one window only, in order', async () => {
  await collect(main, 'ping');
  await collect(indicator, 'ping');
  await collect(main, 'go');
  await collect(indicator, 'go');
  await invoke(main, 'emit', { event: 'ping', payload: { n: 1 } });
  await invoke(main, 'emit', { event: 'go', payload: 'meetings', to: 'main' });
  await invoke(main, 'emit', { event: 'ping' });
  await invoke(indicator, 'emit', { event: 'ping', payload: 3 });
  // Each page gets the events of its own socket in order; wait until all three are in.
  for (const page of [main, indicator]) await page.waitForFunction(() => window.heard.ping.length === 3);
  assert.deepEqual(await heard(main, 'ping'), [
    { event: 'ping', payload: { n: 1 } },
    { event: 'ping', payload: null },
    { event: 'ping', payload: 3 },
  ]);
  assert.deepEqual(await heard(indicator, 'ping'), await heard(main, 'ping'));
  assert.deepEqual(await heard(main, 'go'), [{ event: 'go', payload: 'meetings' }]);
  assert.deepEqual(await heard(indicator, 'go'), []);
  assert.deepEqual(await invoke(main, 'host_events'), { ok: [{ n: 1 }, null, 3] });
});

test('a listener stops hearing once its unlisten has run', async () => {
  const before = await main.evaluate(async () => {
    window.stopped = [];
    const unlisten = await HostBridge.event.listen('tick', (e) => window.stopped.push(e.payload));
    await HostBridge.core.invoke('emit', { event: 'tick', payload: 1 });
    await unlisten();
    await HostBridge.core.invoke('emit', { event: 'tick', payload: 2 });
    return window.stopped;
  });
  assert.deepEqual(before, [1]);
});

test('files dropped on a window reach its page as events with their paths', async () => {
  await collect(main, 'window:drag-enter');
  await collect(main, 'window:drag-drop');
  await collect(main, 'window:drag-leave');
  await collect(indicator, 'window:drag-drop');
  const paths = ['/home/user/Видео/встреча.mp4', '/home/user/clips'];
  await invoke(main, 'drop', { label: 'main', paths });
  await invoke(main, 'leave', { label: 'main' });
  assert.deepEqual(await heard(main, 'window:drag-enter'), [{ event: 'window:drag-enter', payload: { paths } }]);
  assert.deepEqual(await heard(main, 'window:drag-drop'), [{ event: 'window:drag-drop', payload: { paths } }]);
  assert.deepEqual(await heard(main, 'window:drag-leave'), [{ event: 'window:drag-leave', payload: null }]);
  assert.deepEqual(await heard(indicator, 'window:drag-drop'), []);
  // A file dropped by the browser itself is not opened in place of the page.
  const prevented = await main.evaluate(() => {
    const drop = new DragEvent('drop', { cancelable: true, bubbles: true });
    document.body.dispatchEvent(drop);
    return drop.defaultPrevented;
  });
  assert.equal(prevented, true);
});

test('a message larger than a greeting may hold closes an unknown connection', async () => {
  const closed = await main.evaluate(
    () =>
      new Promise((resolve) => {
        const ws = new WebSocket(`ws://${location.host}/__bridge`);
        ws.onopen = () => ws.send('x'.repeat(100 * 1024));
        ws.onclose = () => resolve(true);
        setTimeout(() => resolve(false), 5000);
      }),
  );
  assert.equal(closed, true);
});

test('a reply too large for the page arrives as an error the page shows; the page stays connected', async () => {
  const got = await invoke(main, 'big', { mib: 65 });
  assert.match(got.err, /: 65 /);
  const notice = main.locator('#host-bridge-notice');
  assert.equal(await notice.getAttribute('role'), 'alert');
  assert.equal(await notice.textContent(), got.err);
  assert.ok(await notice.isVisible());
  await notice.click();
  assert.equal(await notice.count(), 0);
  assert.deepEqual(await invoke(main, 'window'), { ok: 'main' });
});

test('closing a window disconnects its page: its calls are rejected from then on', async () => {
  assert.deepEqual(await invoke(main, 'close_window', { label: 'indicator' }), { ok: null });
  await indicator.waitForFunction(() =>
    HostBridge.core.invoke('window').then(() => false, (e) => typeof e === 'string'));
  assert.deepEqual(await invoke(indicator, 'window'), { err: 'The connection to Morvane is closed' });
  assert.deepEqual(await invoke(main, 'window'), { ok: 'main' });
});
