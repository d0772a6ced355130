// The page bridge, served ahead of every page's own scripts: defines HostBridge, the page's only
// way to the host. One WebSocket per page carries its calls, their replies and the host's events
// in order. The page's window label and key arrive in the address fragment; they are kept in
// sessionStorage (so a reload of the page keeps them) and removed from the address at once.
(function () {
  'use strict';
  if (window.HostBridge) return;

  var STORE = 'morvane.bridge';

  function identity() {
    var fragment = location.hash.slice(1);
    if (fragment) {
      var params = new URLSearchParams(fragment);
      if (params.has('window') && params.has('key')) {
        var found = { window: params.get('window'), key: params.get('key') };
        try {
          sessionStorage.setItem(STORE, JSON.stringify(found));
        } catch (e) {}
        history.replaceState(history.state, '', location.pathname + location.search);
        return found;
      }
    }
    try {
      var kept = JSON.parse(sessionStorage.getItem(STORE) || 'null');
      if (kept && typeof kept.window === 'string' && typeof kept.key === 'string') return kept;
    } catch (e) {}
    return { window: '', key: '' };
  }

  var me = identity();
  var socket = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') +
                             location.host + '/__bridge');
  var waiting = [];         // texts sent before the socket opened
  var pending = new Map();  // call id -> {resolve, reject}
  var handlers = new Map(); // event name -> Map(listener id -> handler)
  var nextId = 1;
  var nextListener = 1;
  var closedText = null;

  function send(message) {
    var text = JSON.stringify(message);
    if (socket.readyState === WebSocket.OPEN) socket.send(text);
    else waiting.push(text);
  }

  socket.addEventListener('open', function () {
    socket.send(JSON.stringify({ hello: me }));
    waiting.forEach(function (text) { socket.send(text); });
    waiting = [];
  });

  socket.addEventListener('message', function (m) {
    var message;
    try {
      message = JSON.parse(m.data);
    } catch (e) {
      return;
    }
    if (typeof message.event === 'string') {
      var listeners = handlers.get(message.event);
      if (!listeners) return;
      Array.from(listeners.values()).forEach(function (handler) {
        try {
          handler({ event: message.event, payload: message.payload === undefined ? null : message.payload });
        } catch (e) {
          console.error(e);
        }
      });
      return;
    }
    if (message.notice === true && typeof message.err === 'string') showNotice(message.err);
    var call = pending.get(message.id);
    if (!call) return;
    pending.delete(message.id);
    if ('err' in message) call.reject(message.err);
    else call.resolve(message.ok);
  });

  // An error the host wants seen whatever the caller does with it (a reply too large for the
  // page): shown at the foot of the page until clicked or for 15 s.
  var NOTICE = 'host-bridge-notice';
  var noticeTimer = null;
  function showNotice(text) {
    var box = document.getElementById(NOTICE);
    if (!box) {
      box = document.createElement('div');
      box.id = NOTICE;
      box.setAttribute('role', 'alert');
      box.style.cssText = 'position:fixed;left:50%;bottom:16px;transform:translateX(-50%);' +
        'z-index:2147483647;max-width:80%;padding:10px 16px;border-radius:8px;' +
        'background:#b3261e;color:#fff;font:14px/1.4 system-ui,sans-serif;cursor:pointer;' +
        'box-shadow:0 2px 8px rgba(0,0,0,.3)';
      box.addEventListener('click', function () { box.remove(); });
      (document.body || document.documentElement).appendChild(box);
    }
    box.textContent = text;
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(function () { box.remove(); }, 15000);
  }

  socket.addEventListener('close', function () {
    closedText = 'The connection to Morvane is closed';
    pending.forEach(function (call) { call.reject(closedText); });
    pending.clear();
  });

  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      if (closedText) {
        reject(closedText);
        return;
      }
      var id = nextId++;
      pending.set(id, { resolve: resolve, reject: reject });
      send({ id: id, cmd: String(command), args: args === undefined ? {} : args });
    });
  }

  function listen(event, handler) {
    var name = String(event);
    var listenerId = nextListener++;
    if (!handlers.has(name)) handlers.set(name, new Map());
    handlers.get(name).set(listenerId, handler);
    var forget = function () {
      var listeners = handlers.get(name);
      if (listeners) listeners.delete(listenerId);
    };
    return invoke('plugin:event|listen', { event: name }).then(
      function (hostId) {
        return function () {
          forget();
          return invoke('plugin:event|unlisten', { event: name, eventId: hostId });
        };
      },
      function (error) {
        forget();
        throw error;
      });
  }

  // Files dropped on a page never make the browser open them: drops reach the page as host
  // events with the files' paths.
  window.addEventListener('dragover', function (e) { e.preventDefault(); });
  window.addEventListener('drop', function (e) { e.preventDefault(); });

  window.HostBridge = { core: { invoke: invoke }, event: { listen: listen } };
})();
