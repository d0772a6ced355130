/*
 * Holds the page-side scripts that add one namespace each to window.HostBridge and turn its
 * methods into invoke() calls named "plugin:<family>|<command>". Each script does nothing if
 * window.HostBridge is absent, so the script that defines it, with core.invoke, must run first.
 * The opener also listens for link clicks on the window and passes the accepted ones to the host's
 * open_url, ignoring a failed call.
 */
#include "web/plugin_scripts.h"

namespace morvane {

namespace {

// The three methods send no arguments and return what invoke() returns, so the page handles both
// the result and a rejection.
constexpr std::string_view kAutostart = R"js((function () {
  'use strict';
  if (!window.HostBridge) return;
  var invoke = window.HostBridge.core.invoke;
  window.HostBridge.autostart = {
    enable: function () { return invoke('plugin:autostart|enable'); },
    disable: function () { return invoke('plugin:autostart|disable'); },
    isEnabled: function () { return invoke('plugin:autostart|is_enabled'); },
  };
})();)js";

// Missing options are sent as an empty object, so the "options" field is there in every call. The
// message text is converted first: message(5) sends "5" and {}.
constexpr std::string_view kDialog = R"js((function () {
  'use strict';
  if (!window.HostBridge) return;
  var invoke = window.HostBridge.core.invoke;
  window.HostBridge.dialog = {
    open: function (options) { return invoke('plugin:dialog|open', { options: options || {} }); },
    save: function (options) { return invoke('plugin:dialog|save', { options: options || {} }); },
    message: function (text, options) {
      return invoke('plugin:dialog|message', { message: String(text), options: options || {} });
    },
  };
})();)js";

// register and unregister accept one shortcut or an array and send an array either way: "F5" goes
// out as ["F5"]. isRegistered asks about a single shortcut and sends it as text under "shortcut",
// not "shortcuts".
constexpr std::string_view kGlobalShortcut = R"js((function () {
  'use strict';
  if (!window.HostBridge) return;
  var invoke = window.HostBridge.core.invoke;
  var list = function (s) { return Array.isArray(s) ? s : [s]; };
  window.HostBridge.globalShortcut = {
    register: function (shortcuts) {
      return invoke('plugin:global-shortcut|register', { shortcuts: list(shortcuts) });
    },
    unregister: function (shortcuts) {
      return invoke('plugin:global-shortcut|unregister', { shortcuts: list(shortcuts) });
    },
    unregisterAll: function () { return invoke('plugin:global-shortcut|unregister_all'); },
    isRegistered: function (shortcut) {
      return invoke('plugin:global-shortcut|is_registered', { shortcut: String(shortcut) });
    },
  };
})();)js";

// Besides its namespace, the opener takes from the page a primary-button click on a link that the
// page left alone, made without Meta or Alt, whose target is "_blank" or that is made with Ctrl
// or Shift, and hands the address to the host's own open_url instead of letting the window
// navigate; open_url opens only the addresses it accepts.
constexpr std::string_view kOpener = R"js((function () {
  'use strict';
  if (!window.HostBridge) return;
  var invoke = window.HostBridge.core.invoke;
  window.HostBridge.opener = {
    openUrl: function (url) { return invoke('plugin:opener|open_url', { url: String(url) }); },
    openPath: function (path) { return invoke('plugin:opener|open_path', { path: String(path) }); },
    revealItemInDir: function (path) {
      return invoke('plugin:opener|reveal_item_in_dir', { path: String(path) });
    },
  };
  var SCHEMES = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var link = e.target instanceof Element ? e.target.closest('a[href]') : null;
    if (!link) return;
    var url;
    try {
      url = new URL(link.href, document.baseURI);
    } catch (error) {
      return;
    }
    if (SCHEMES.indexOf(url.protocol) < 0) return;
    if (link.target !== '_blank' && !e.ctrlKey && !e.shiftKey) return;
    e.preventDefault();
    window.HostBridge.core.invoke('open_url', { url: url.href }).catch(function () {});
  });
})();)js";

// The two calls are independent on this side: nothing that check() returns is passed on to
// downloadAndInstall().
constexpr std::string_view kUpdater = R"js((function () {
  'use strict';
  if (!window.HostBridge) return;
  var invoke = window.HostBridge.core.invoke;
  window.HostBridge.updater = {
    check: function () { return invoke('plugin:updater|check'); },
    downloadAndInstall: function () { return invoke('plugin:updater|download_and_install'); },
  };
})();)js";

}  // namespace

const std::array<std::string_view, 5>& plugin_page_scripts() {
  // The array is static because callers get a reference to it; its views point at string literals,
  // which also last for the whole program.
  static constexpr std::array<std::string_view, 5> scripts = {kAutostart, kDialog, kGlobalShortcut,
                                                              kOpener, kUpdater};
  return scripts;
}

}  // namespace morvane
