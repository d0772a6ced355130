// I18N: the page side of the interface translation. Every page text is a Russian source text;
// load() asks the host for the interface language and its tables (once per page load: the
// answer is asked for when this script runs), t() and tp() translate the texts a script builds,
// apply() translates the markup.
const I18N = (function () {
  'use strict';

  const LOCALES = {
    ru: 'ru-RU',
    en: 'en-US',
    de: 'de-DE',
    es: 'es-ES',
    fr: 'fr-FR',
    ja: 'ja-JP',
    'pt-BR': 'pt-BR',
    'zh-Hans': 'zh-CN',
  };
  const CYRILLIC = /[А-Яа-яЁё]/;
  const SOURCE = Symbol('ru');  // a translated text node's Russian source
  const ATTRIBUTES = [['placeholder', 'data-ruplaceholder'], ['title', 'data-rutitle']];

  let lang = 'ru';
  let table = {};
  let english = {};

  const has = (object, key) => Object.prototype.hasOwnProperty.call(object, key);

  function lookup(key) {
    if (lang === 'ru') return key;
    if (has(table, key)) return table[key];
    if (has(english, key)) return english[key];
    return key;
  }

  // Every "{}" from left to right gets the next argument; one after the last becomes empty.
  function fill(text, args) {
    if (args.length === 0) return text;
    let next = 0;
    return String(text).replace(/\{\}/g, () => (next < args.length ? String(args[next++]) : ''));
  }

  function t(key, ...args) {
    return fill(lookup(key), args);
  }

  function formIndex(n) {
    if (lang === 'ru') {
      const a = n % 10;
      const b = n % 100;
      if (a === 1 && b !== 11) return 0;
      if (a >= 2 && a <= 4 && (b < 12 || b > 14)) return 1;
      return 2;
    }
    const tag = has(LOCALES, lang) ? LOCALES[lang] : undefined;
    return new Intl.PluralRules(tag).select(n) === 'one' ? 0 : 1;
  }

  function tp(n, key) {
    const forms = String(lookup(key)).split('|');
    return fill(forms[Math.min(formIndex(n), forms.length - 1)], [n]);
  }

  const ask = () => HostBridge.core.invoke('ui_strings').then((reply) => ({ reply }), (error) => ({ error }));
  // The page's first load() takes the answer asked for as soon as this script runs, so that it
  // travels while the page's modules load; every later load() asks again.
  let early = ask();

  async function load() {
    const asked = early || ask();
    early = null;
    try {
      const { reply, error } = await asked;
      if (error) throw error;
      if (!reply || typeof reply.lang !== 'string') throw new Error('ui_strings: no language');
      lang = reply.lang;
      table = reply.strings || {};
      english = reply.fallback || {};
    } catch (error) {
      console.error(error);
    }
    document.documentElement.lang = has(LOCALES, lang) ? LOCALES[lang] : lang;
    document.documentElement.dataset.lang = lang;
  }

  function exempt(node) {
    for (let el = node.parentElement; el; el = el.parentElement) {
      if (el.getAttribute('translate') === 'no') return true;
      if (el.tagName === 'SCRIPT' || el.tagName === 'STYLE') return true;
    }
    return false;
  }

  function apply(root) {
    root = root || document.body;
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (node[SOURCE] === undefined) {
        if (!CYRILLIC.test(node.nodeValue) || exempt(node)) continue;
        node[SOURCE] = node.nodeValue;
      }
      const parts = /^(\s*)([\s\S]*?)(\s*)$/.exec(node[SOURCE]);
      node.nodeValue = parts[1] + t(parts[2]) + parts[3];
    }
    root.querySelectorAll('[placeholder], [title]').forEach((el) => {
      for (const [name, kept] of ATTRIBUTES) {
        if (!el.hasAttribute(kept)) {
          const value = el.getAttribute(name);
          if (!value || !CYRILLIC.test(value)) continue;
          el.setAttribute(kept, value);
        }
        el.setAttribute(name, t(el.getAttribute(kept)));
      }
    });
  }

  return {
    load,
    t,
    tp,
    apply,
    get lang() {
      return lang;
    },
    get locale() {
      return has(LOCALES, lang) ? LOCALES[lang] : 'en-US';
    },
  };
})();
