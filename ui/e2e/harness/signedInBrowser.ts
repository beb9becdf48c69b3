// The set-up every browser-test file shares: one chromium profile for the file's tests, signed in as a new
// account registered through the UI, and closed after them. A file calls `setUpSignedInBrowser` once at its top
// and uses `page` (and `onService`) from here; the suite runs each file in its own module graph, so these are
// the file's own.
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, inject } from 'vitest';
import { callServiceAs, registerThroughUi, uniqueEmail } from './appActions';
import { launchBrowser } from './browser';

export const app = inject('appOrigin');
export const service = inject('serviceOrigin');
export let context: BrowserContext;
export let page: Page;
/** The account's address (with `register: false`, one for the file to register itself). */
export let email: string;

/** A call straight to the service as the page's signed-in user, as another device would make it. */
export const onService = (method: string, path: string, body?: unknown) =>
  callServiceAs(page, service, method, path, body);

export interface SignedInBrowserOptions {
  viewport?: { width: number; height: number };
  /** False: the browser opens on nothing and the file registers `email` itself. */
  register?: boolean;
  /** Runs on the new profile before anything is loaded in it (scripts every document gets, say). */
  prepare?: (context: BrowserContext) => Promise<unknown>;
}

/** `tag` names the file's account, so that its address tells which file made it. */
export function setUpSignedInBrowser(tag: string, { viewport, register = true, prepare }: SignedInBrowserOptions = {}) {
  beforeAll(async () => {
    ({ context, page } = await launchBrowser(viewport));
    email = uniqueEmail(tag);
    await prepare?.(context);
    if (register) await registerThroughUi(page, app, email);
  });

  afterAll(async () => {
    await context?.close();
  });
}
