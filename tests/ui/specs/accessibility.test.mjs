// The main page for keyboard and screen-reader users: on the first-run overlay Tab reaches only
// the overlay's visible controls, every list has an accessible name, and hint texts are legible
// in every light palette.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openMain, useBrowser, withSeededProgram } from '../lib/harness.mjs';

const shared = useBrowser();

// What has the focus: which control, whether it is on the overlay and whether it can be seen.
const focused = (page) =>
  page.evaluate(() => {
    const e = document.activeElement;
    return { id: e.id || e.dataset.om || e.tagName, inOverlay: !!e.closest('#onb'), visible: e.checkVisibility() };
  });

test('first run: Tab moves through the overlay\'s visible controls only, in order', async () => {
  const seed = { files: { settings: { model_catalog: 1, ui_language: 'ru' } }, model: false };
  await withSeededProgram(seed, async (program) => {
    const page = await openMain(shared.browser.context, program.address);
    assert.ok(await page.locator('#onb').isVisible());
    const models = await page.locator('#onbModels .model').count();
    assert.ok(models > 1, String(models));
    const seen = [];
    for (let i = 0; i < models + 2; i++) {
      await page.keyboard.press('Tab');
      seen.push(await focused(page));
    }
    assert.deepEqual(seen.filter((f) => !f.inOverlay || !f.visible), []);
    assert.equal(seen[0].id, 'onbLang');
    assert.equal(seen.at(-1).id, 'onbGo');
    await page.close();
  });
});

test('every list on the main page has an accessible name from its visible title', async () => {
  const seed = { files: { settings: { model_catalog: 1, ui_language: 'ru' } }, model: false };
  await withSeededProgram(seed, async (program) => {
    const page = await openMain(shared.browser.context, program.address);
    const names = await page.evaluate(() =>
      [...document.querySelectorAll('select')].map((s) => {
        const by = (s.getAttribute('aria-labelledby') || '').split(' ').filter(Boolean);
        const name = by.map((id) => document.getElementById(id)?.textContent.trim() ?? '').join(' ') ||
          [...s.labels].map((l) => l.textContent.trim()).join(' ') || s.getAttribute('aria-label') || '';
        return [s.id, name];
      }),
    );
    assert.ok(names.length >= 13, JSON.stringify(names));
    assert.deepEqual(names.filter(([, name]) => !name), []);
    assert.deepEqual(names.find(([id]) => id === 'onbLang'), ['onbLang', 'Язык речи']);
    await page.close();
  });
});

// WCAG's contrast ratio of two "rgb(r, g, b)" colours.
function contrast(a, b) {
  const lum = (rgb) => {
    const [r, g, bl] = rgb.match(/\d+/g).slice(0, 3).map((v) => {
      const c = Number(v) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

test('hint text reaches 4.5:1 on every light palette, and matches the text under high contrast', async () => {
  const seed = { files: { settings: { model_catalog: 1, onboarded: true, ui_language: 'ru', appearance: 'light' } } };
  await withSeededProgram(seed, async (program) => {
    const page = await openMain(shared.browser.context, program.address);
    for (const theme of ['graphite', 'mint', 'ocean', 'mono']) {
      const colours = await page.evaluate((id) => {
        const root = document.documentElement;
        root.dataset.mode = 'light';
        root.dataset.theme = id;
        const probe = (value) => {
          const box = document.createElement('i');
          box.style.color = value;
          document.body.append(box);
          const rgb = getComputedStyle(box).color;
          box.remove();
          return rgb;
        };
        const hint = getComputedStyle(document.querySelector('.h')).color;
        return { hint, bg1: probe('var(--bg1)'), bg2: probe('var(--bg2)') };
      }, theme);
      for (const bg of [colours.bg1, colours.bg2]) {
        const ratio = contrast(colours.hint, bg);
        assert.ok(ratio >= 4.5, `${theme}: ${colours.hint} on ${bg} is ${ratio.toFixed(2)}:1`);
      }
    }
    // A desktop that asks for high contrast gets hints as strong as the text, light or dark.
    for (const mode of ['light', 'dark']) {
      const [hint, textColour] = await page.evaluate((m) => {
        document.documentElement.dataset.mode = m;
        document.documentElement.dataset.contrast = 'more';
        return [getComputedStyle(document.querySelector('.h')).color, getComputedStyle(document.body).color];
      }, mode);
      assert.equal(hint, textColour, mode);
    }
    await page.close();
  });
});
