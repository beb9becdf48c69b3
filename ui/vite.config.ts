import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import react from '@vitejs/plugin-react';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import { APP_ROUTES, entryDocumentFile } from './src/routes/routeTable.ts';

// The app is one client-side router behind many URLs. Each route gets its own copy of the entry document so
// that any static server (the host's loopback server, its embedded scheme, a browser test's server) answers
// a reload or a deep link with the app; the root document itself is not shipped.
function routeEntryDocuments(): Plugin {
  let outDir = '';
  return {
    name: 'route-entry-documents',
    apply: 'build',
    configResolved(config) {
      outDir = path.resolve(config.root, config.build.outDir);
    },
    writeBundle() {
      const template = path.join(outDir, 'index.html');
      const html = readFileSync(template);
      for (const route of APP_ROUTES) {
        const file = path.join(outDir, entryDocumentFile(route.path));
        mkdirSync(path.dirname(file), { recursive: true });
        writeFileSync(file, html);
      }
      rmSync(template);
    },
  };
}

export default defineConfig({
  base: '/',
  plugins: [react(), routeEntryDocuments()],
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    emptyOutDir: true,
    chunkSizeWarningLimit: 1500,
    rollupOptions: {
      // The kit's helper packages declare no side effects although their modules have none, so everything
      // they export would otherwise ride along with the one context the button reads (the form's validator,
      // the trigger's positioning) into the first screen's scripts.
      treeshake: {
        moduleSideEffects: (id: string) =>
          !/node_modules\/@rc-component\/(form|async-validator|trigger|util)\//.test(id),
      },
    },
  },
  test: {
    environment: 'jsdom',
    setupFiles: ['src/testSetup.ts'],
    // Node loads the kit's CommonJS build for `antd`; deep imports of its ES build would be a second copy, with
    // its own theme and locale context, so tests take them from the same CommonJS build.
    alias: [{ find: /^antd\/es\/(.*)$/, replacement: 'antd/lib/$1' }],
    restoreMocks: true,
    // the first test of a screen file also compiles the screen's code, which takes seconds on a loaded machine
    testTimeout: 20_000,
    // Day boundaries depend on the local zone, so no test may lean on the machine's: everything runs in UTC+8,
    // and the pure rules run once more on the US Pacific clock (behind UTC, with clock changes).
    projects: [
      {
        extends: true,
        test: { name: 'Asia/Shanghai', include: ['src/**/*.test.{ts,tsx}'], env: { TZ: 'Asia/Shanghai' } },
      },
      {
        extends: true,
        test: {
          name: 'America/Los_Angeles',
          include: ['src/lib/app/**/*.test.ts'],
          env: { TZ: 'America/Los_Angeles' },
        },
      },
    ],
  },
});
