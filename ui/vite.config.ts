import { defineConfig } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import tailwindcss from '@tailwindcss/vite';

// The bundle is served from memory by the core under its own scheme, so every
// asset URL must be relative to the entry page.
export default defineConfig({
  base: './',
  plugins: [tailwindcss(), svelte()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    chunkSizeWarningLimit: 4096,
  },
  // Component tests mount in jsdom, so Svelte must resolve its browser entry there.
  resolve: (globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env.VITEST
    ? { conditions: ['browser'] }
    : undefined,
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.ts'],
    // The first test of a file also pays for loading its modules (the editor, KaTeX,
    // mermaid), which takes seconds when the machine is busy; time is measured by the
    // benchmarks, not here.
    testTimeout: 30000,
    setupFiles: ['src/testSetup.ts'],
    hookTimeout: 30000,
  },
});
