// @vitest-environment node
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { APP_ROUTES, entryDocumentFile } from './routeTable';

const uiRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
let outDir = '';

beforeAll(async () => {
  outDir = mkdtempSync(path.join(tmpdir(), 'ui-build-'));
  await build({
    root: uiRoot,
    configFile: path.join(uiRoot, 'vite.config.ts'),
    logLevel: 'silent',
    build: { outDir, emptyOutDir: true },
  });
}, 120_000);

afterAll(() => {
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

/** Every src/href in a document. */
function referencedUrls(html: string): string[] {
  return [...html.matchAll(/\b(?:src|href)="([^"]+)"/g)].map((m) => m[1]);
}

describe('the production build', () => {
  it.each(APP_ROUTES.map((r) => r.path))('writes an entry document for %s', (routePath) => {
    const file = path.join(outDir, entryDocumentFile(routePath));
    expect(existsSync(file)).toBe(true);
    // the host accepts a bundle only when this file starts with the doctype, byte for byte
    expect(readFileSync(file, 'utf8').startsWith('<!doctype html>')).toBe(true);
  });

  it('ships no root document, only the per-route ones', () => {
    expect(existsSync(path.join(outDir, 'index.html'))).toBe(false);
  });

  it('refers to every file absolutely from the root, and every referenced file exists', () => {
    const html = readFileSync(path.join(outDir, 'app/profile/change-password/index.html'), 'utf8');
    const urls = referencedUrls(html);
    expect(urls.some((u) => /^\/assets\/.+-[\w-]{8}\.js$/.test(u))).toBe(true);
    for (const url of urls) {
      expect(url.startsWith('/')).toBe(true);
      expect(existsSync(path.join(outDir, url))).toBe(true);
    }
  });

  it('keeps the lunar calendar library out of what the first screen loads, in a chunk of its own', () => {
    const carriesLunar = (file: string) => readFileSync(file, 'utf8').includes('getDayInChinese');
    const html = readFileSync(path.join(outDir, 'app/tasks/index.html'), 'utf8');
    const scripts = referencedUrls(html).filter((u) => u.endsWith('.js'));
    expect(scripts.length).toBeGreaterThan(0);
    for (const url of scripts) expect(carriesLunar(path.join(outDir, url)), url).toBe(false);
    const chunks = readdirSync(path.join(outDir, 'assets')).filter((name) => name.endsWith('.js'));
    expect(chunks.filter((name) => carriesLunar(path.join(outDir, 'assets', name)))).toHaveLength(1);
  });

  it('puts scripts under /assets/ with hashed names and copies the header mark', () => {
    const assets = readdirSync(path.join(outDir, 'assets'));
    expect(assets.length).toBeGreaterThan(1);
    for (const name of assets) expect(name).toMatch(/-[\w-]{8}\.\w+$/);
    expect(existsSync(path.join(outDir, 'images/header-mark.png'))).toBe(true);
  });
});
