import { expect, it } from 'vitest';
import { I18n } from './i18n.svelte';

// Effects are scheduled; a macrotask lets them run whichever Svelte entry the test resolves.
const settle = () => new Promise((r) => setTimeout(r, 0));

it('re-runs what reads `t` when the locale changes', async () => {
  const i18n = new I18n();
  await i18n.preloadAll();
  const seen: string[] = [];
  const stop = $effect.root(() => {
    $effect(() => {
      seen.push(i18n.t('settings.theme'));
    });
  });
  await settle();
  await i18n.setLocale('zh-CN');
  await settle();
  stop();
  expect(seen).toEqual(['Theme', '主题']);
});
