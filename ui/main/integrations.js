// The integrations page: the editor script, as the host finds it in the editor's scripts folder.
import { $, el, invoke, t } from './shared.js';

export async function loadDavinci() {
  const status = await invoke('davinci_status');
  $('dvHint').textContent = t(
    'В DaVinci: Workspace → Scripts → «{}». Звук таймлайна расшифровывается здесь, на этом компьютере, и появляется новый таймлайн с вашим монтажом и дорожкой субтитров',
    status.name,
  );
  if (status.installed) {
    const del = el('button', 'ghost', t('Убрать'));
    del.id = 'dvDel';
    del.addEventListener('click', async () => {
      await invoke('davinci_uninstall');
      $('dvMsg').textContent = '';
      loadDavinci();
    });
    $('dvAction').replaceChildren(el('span', 'h', t('Добавлено')), del);
  } else {
    const add = el('button', 'btn', t('Добавить'));
    add.id = 'dvAdd';
    add.addEventListener('click', async () => {
      try {
        $('dvMsg').textContent = String(await invoke('davinci_install'));
      } catch (e) {
        $('dvMsg').textContent = String(e);
      }
      loadDavinci();
    });
    $('dvAction').replaceChildren(add);
  }
}

