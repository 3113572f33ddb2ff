// Builds the editor's automation harness as one script for injection into the program's
// page (see main.ts). Run from ui/: vite build --config src/lib/editor/harness/vite.config.ts
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { defineConfig } from 'vite';

const outDir = (globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env.QUILLORY_HARNESS_OUT;

export default defineConfig({
  plugins: [svelte({ emitCss: false })],
  publicDir: false,
  define: { 'process.env.NODE_ENV': '"production"' },
  build: {
    outDir: outDir ?? '/tmp/quillory-editor-harness',
    emptyOutDir: true,
    target: 'es2022',
    minify: true,
    lib: {
      entry: new URL('./main.ts', import.meta.url).pathname,
      name: 'QuilloryEditorHarness',
      formats: ['iife'],
      fileName: () => 'harness.js',
    },
  },
});
