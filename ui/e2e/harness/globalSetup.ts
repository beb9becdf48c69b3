// Once per run: a fresh local service, a bundle whose API root is that service, and a static server for it.
import { mkdirSync, rmSync } from 'node:fs';
import { build } from 'vite';
import type { TestProject } from 'vitest/node';
import { E2E_DIST, E2E_TMP, UI_ROOT } from './paths';
import { startService } from './service';
import { startStaticServer } from './staticServer';

declare module 'vitest' {
  export interface ProvidedContext {
    appOrigin: string;
    serviceOrigin: string;
  }
}

export default async function setup(project: TestProject) {
  rmSync(E2E_TMP, { recursive: true, force: true });
  mkdirSync(E2E_TMP, { recursive: true });
  process.env.TMPDIR = E2E_TMP;

  const service = await startService();
  try {
    process.env.VITE_API_BASE_URL = service.origin;
    // the test runner sets NODE_ENV=test, which would give React's development build
    process.env.NODE_ENV = 'production';
    await build({
      root: UI_ROOT,
      mode: 'production',
      logLevel: 'warn',
      build: { outDir: E2E_DIST, emptyOutDir: true },
    });
  } catch (err) {
    await service.stop();
    throw err;
  }
  const web = await startStaticServer(E2E_DIST);
  project.provide('appOrigin', web.origin);
  project.provide('serviceOrigin', service.origin);

  return async () => {
    await web.stop();
    await service.stop();
  };
}
