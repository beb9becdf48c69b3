// What a user does on the credential screens, and what a test reads back, in the real browser.
import type { Locator, Page } from 'playwright-core';
import { expect } from 'vitest';
import { DEV_EMAIL_CODE } from './paths';

let serial = 0;

/** An address no other test of this run uses. */
export function uniqueEmail(tag: string): string {
  serial += 1;
  return `${tag}-${process.pid}-${Date.now()}-${serial}@example.com`;
}

export const PASSWORD = 'correct horse 8';

/**
 * Registers a new account and waits for the tasks screen. The once-a-day quote prompt is switched off first
 * (it would cover the screen the test goes on to drive) unless the test asks for it.
 */
export async function registerThroughUi(
  page: Page,
  appOrigin: string,
  email: string,
  { dailyQuotePrompt = false } = {},
): Promise<void> {
  await page.goto(`${appOrigin}/app/register/`);
  if (!dailyQuotePrompt) await page.evaluate(() => localStorage.setItem('prefs:dailyQuoteEnabled', '0'));
  await page.getByLabel('邮箱').fill(email);
  await page.getByRole('button', { name: '获取验证码', exact: true }).click();
  // by its text: while the button's loading icon fades out, its accessible name still carries "loading"
  await page.locator('button', { hasText: /^\d+s$/ }).waitFor();
  await page.getByLabel('验证码').fill(DEV_EMAIL_CODE);
  await page.getByLabel('密码').fill(PASSWORD);
  await page.getByRole('button', { name: '注册', exact: true }).click();
  await page.waitForURL(`${appOrigin}/app/tasks/`);
}

export async function signInThroughUi(page: Page, password = PASSWORD): Promise<void> {
  await page.getByLabel('密码').fill(password);
  await page.getByRole('button', { name: '登录', exact: true }).click();
}

/** The sidebar's entries, top to bottom. */
export async function sidebarLabels(page: Page): Promise<string[]> {
  const items = page.locator('aside.app-sidebar .app-nav-item');
  await items.first().waitFor();
  return (await items.allTextContents()).map((t) => t.trim());
}

export async function storedSession(page: Page): Promise<Record<string, unknown> | null> {
  return page.evaluate(() => JSON.parse(localStorage.getItem('app_auth_session') ?? 'null'));
}

/** A call straight to the service as the page's signed-in user, as another device would make it. */
export async function callServiceAs(page: Page, serviceOrigin: string, method: string, path: string, body?: unknown) {
  const session = await storedSession(page);
  const response = await fetch(`${serviceOrigin}${path}`, {
    method,
    headers: { Authorization: `Bearer ${session!.accessToken}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  expect(response.status, `${method} ${path}`).toBeLessThan(300);
  return response.status === 204 ? null : response.json();
}

/** Today's local date in the page, as the app writes it into its storage keys. */
export function pageLocalDate(page: Page): Promise<string> {
  return page.evaluate(() => {
    const now = new Date();
    const pad = (n: number) => String(n).padStart(2, '0');
    return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
  });
}

/** A dialog by its title. */
export const dialogTitled = (page: Page, title: string) =>
  page.locator('.ant-modal', { has: page.locator('.ant-modal-title', { hasText: title }) });

/**
 * Drags by the pointer, past the few pixels a drag needs to start, and drops on the target's centre. Returns
 * once the page takes clicks again: for a moment after a drop the drag library swallows every click, so that
 * the drop does not also click what it lands on, and a test's next click would be lost.
 */
export async function dragOnto(page: Page, from: Locator, to: Locator): Promise<void> {
  const a = (await from.boundingBox())!;
  const b = (await to.boundingBox())!;
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2 + 12, { steps: 4 });
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 12 });
  await page.mouse.up();
  await expect.poll(() => page.evaluate(clickReachesThePage)).toBe(true);
}

/** Whether a click sent to a probe of its own reaches it; the probe is outside the app, which never sees it. */
function clickReachesThePage(): boolean {
  const probe = document.body.appendChild(document.createElement('span'));
  let reached = false;
  probe.addEventListener('click', () => (reached = true));
  probe.dispatchEvent(new MouseEvent('click', { bubbles: false }));
  probe.remove();
  return reached;
}
