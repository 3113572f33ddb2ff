import { beforeEach, expect, it } from 'vitest';
import { UiStore } from './uiStore.svelte';

const settle = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => localStorage.clear());

it('re-renders readers of sizes, panels, zoom, editor settings and theme', async () => {
  const store = new UiStore();
  const seen: string[] = [];
  const stop = $effect.root(() => {
    $effect(() => {
      seen.push(
        [store.sidebarWidth, store.statsVisible, store.zoomLevel, store.editorSettings.fontSize, store.currentTheme.id].join(' '),
      );
    });
  });
  await settle();
  store.setSidebarWidth(300);
  await settle();
  store.toggleStats();
  await settle();
  store.zoomIn();
  await settle();
  store.updateEditorSettings({ fontSize: 18 });
  await settle();
  store.setTheme('nord');
  await settle();
  stop();
  expect(seen).toEqual([
    '240 false 1 16 light',
    '300 false 1 16 light',
    '300 true 1 16 light',
    '300 true 1.1 16 light',
    '300 true 1.1 18 light',
    '300 true 1.1 18 nord',
  ]);
});
