// The vocabulary and snippets pages: the library copy and its whole-list saves.
import { $, el, errText, invoke, queued, t } from './shared.js';

let library = { replacements: [], snippets: [] };
let libraryLoaded = false;

function libraryRow(content, onRemove) {
  const remove = el('button', 'ghost', t('Удалить'));
  remove.addEventListener('click', onRemove);
  const row = el('div', 'row');
  row.append(content, remove);
  return row;
}

function renderLibrary() {
  if (!libraryLoaded) return;
  const rules = library.replacements.map((r, i) => {
    const text = el('div', 'lib');
    text.append(el('span', '', r.from), el('span', 'arrow', ' → '), el('b', '', r.to));
    return libraryRow(text, () => removeFromLibrary('replacements', i, r));
  });
  $('dictList').replaceChildren(...(rules.length ? rules : [el('div', 'empty', t('Правил пока нет'))]));
  const snippets = library.snippets.map((s, i) => {
    const text = el('div', 'lib');
    text.append(el('b', '', `«${s.trigger}»`), el('div', 'h snip', s.text));
    return libraryRow(text, () => removeFromLibrary('snippets', i, s));
  });
  $('snipList').replaceChildren(...(snippets.length ? snippets : [el('div', 'empty', t('Шаблонов пока нет'))]));
}

export function loadLibrary() {
  return invoke('get_library').then((loaded) => {
    library = loaded;
    libraryLoaded = true;
    renderLibrary();
  });
}

const sameEntry = (a, b) => JSON.stringify(a) === JSON.stringify(b);

// A whole-list save made from the host's current list: a rule spoken since the page last
// loaded is kept. `change` edits the fresh list in place.
// A save that cannot reach the disk still changes the list for this run; the page shows why
// it will not outlive it.
function changeLibrary(list, change) {
  const line = $(list === 'snippets' ? 'snipErr' : 'dictErr');
  line.textContent = '';
  return queued(async () => {
    const fresh = await invoke('get_library');
    change(fresh[list]);
    library = fresh;
    try {
      await invoke('save_library', { [list]: fresh[list] });
    } finally {
      renderLibrary();
    }
  }).catch((e) => {
    line.textContent = errText(e);
    console.warn('library:', e);
  });
}

function removeFromLibrary(list, index, entry) {
  library[list].splice(index, 1);
  renderLibrary();
  return changeLibrary(list, (items) => {
    const at = sameEntry(items[index], entry) ? index : items.findIndex((x) => sameEntry(x, entry));
    if (at >= 0) items.splice(at, 1);
  });
}

function addToLibrary(list, entry) {
  library[list].push(entry);
  renderLibrary();
  return changeLibrary(list, (items) => items.push(entry));
}

export function bindLibrary() {
  $('dictAdd').addEventListener('click', () => {
    const from = $('dictFrom').value.trim();
    const to = $('dictTo').value.trim();
    if (!to) return;
    $('dictFrom').value = '';
    $('dictTo').value = '';
    addToLibrary('replacements', { from, to });
  });
  $('snipAdd').addEventListener('click', () => {
    const trigger = $('snipTrigger').value.trim();
    const text = $('snipText').value;
    if (!trigger || !text.trim()) return;
    $('snipTrigger').value = '';
    $('snipText').value = '';
    addToLibrary('snippets', { trigger, text });
  });
}

