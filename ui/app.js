// The main page's script: translates the page, then shows it.
(async function () {
  'use strict';
  await I18N.load();
  I18N.apply();
  document.documentElement.style.visibility = '';
})();
