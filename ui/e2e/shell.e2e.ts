import { describe, expect, it } from 'vitest';
import { sidebarLabels, storedSession } from './harness/appActions';
import { expectAccessible } from './harness/accessibility';
import { launchBrowser } from './harness/browser';
import { page, app, onService, setUpSignedInBrowser } from './harness/signedInBrowser';

setUpSignedInBrowser('shell');

/** Saves the user's navigation preference straight on the service, as another device would. */
async function saveNavPrefsOnService(navOrder: string[] | null, hiddenKeys: string[]) {
  await onService('PUT', '/v1/users/me/nav-prefs', { navOrder, hiddenKeys });
}

describe('the shell in the browser', () => {
  it('shows the default entries for a new user', async () => {
    await expect
      .poll(() => sidebarLabels(page), { timeout: 15_000 })
      .toEqual(['任务', '四象限', 'AI 助手', '思虑深远', '已完成']);
    expect(await page.locator('.app-nav-item-active').textContent()).toBe('任务');
  });

  it('takes order and hiding from the service, without pomodoro in a browser', async () => {
    await saveNavPrefsOnService(['archive', 'pomodoro', 'leaderboard', 'tasks'], ['quadrant', 'assistant']);
    await page.reload();
    await expect
      .poll(() => sidebarLabels(page), { timeout: 15_000 })
      .toEqual(['已完成', '周榜', '任务', '日历', '思虑深远']);
  });

  it('moves between screens inside the app and lights up the entry of each', async () => {
    await page.locator('.app-nav-item', { hasText: '周榜' }).click();
    await page.waitForURL(`${app}/app/leaderboard/`);
    await page.locator('.app-nav-item-active', { hasText: '周榜' }).waitFor();
    await expectAccessible(page, 'the leaderboard screen');
    await page.locator('.app-account-entry').click();
    await page.waitForURL(`${app}/app/profile/`);
    await page.locator('.app-account-entry.app-nav-item-active').waitFor();
    // the account entry is the only highlighted item on the profile screen
    expect(await page.locator('.app-nav-item-active').count()).toBe(1);
  });

  it('keeps the sidebar collapsed across a reload and opens the flyout from the left edge', async () => {
    await page.goto(`${app}/app/tasks/`);
    await page.locator('.app-brand-row').first().hover();
    await page.getByRole('button', { name: '收起侧边栏' }).click();
    await page.reload();
    await page.locator('.app-sidebar-edge').waitFor();
    expect(await page.locator('aside.app-sidebar').evaluate((el) => el.getBoundingClientRect().width)).toBe(0);
    await page.mouse.move(4, 300);
    await page.locator('.app-sidebar-flyout-open').waitFor();
    await expectAccessible(page, 'the sidebar flyout');
    await page.locator('.app-sidebar-flyout').getByRole('button', { name: '展开侧边栏' }).click();
    await page.waitForFunction(() => document.querySelector('aside.app-sidebar')!.getBoundingClientRect().width > 200);
    expect(await page.evaluate(() => localStorage.getItem('prefs:appShellSidebarExpanded'))).toBe('1');
  });

  it('gives narrow windows a header whose drop-down navigates', async () => {
    await page.setViewportSize({ width: 600, height: 800 });
    try {
      await page.goto(`${app}/app/tasks/`);
      await page.locator('.app-narrow-header').waitFor();
      expect(await page.locator('aside.app-sidebar').count()).toBe(0);
      await expectAccessible(page, 'the tasks screen in a narrow window');
      await page.locator('.app-narrow-nav').click();
      await page.locator('.ant-select-item-option', { hasText: '思虑深远' }).waitFor();
      await expectAccessible(page, 'the navigation drop-down of a narrow window');
      await page.locator('.ant-select-item-option', { hasText: '思虑深远' }).click();
      await page.waitForURL(`${app}/app/thoughts/`);
      await expectAccessible(page, 'the thoughts screen in a narrow window');
    } finally {
      await page.setViewportSize({ width: 1200, height: 800 });
    }
  });

  it('answers every route with its own entry document', async () => {
    for (const route of ['/app/', '/app/profile/change-password/', '/app/profile/sound-settings/pomodoro/']) {
      const response = await fetch(`${app}${route}`);
      expect(response.status).toBe(200);
      expect((await response.text()).startsWith('<!doctype html>')).toBe(true);
    }
    await page.goto(`${app}/app/categories/`);
    await page.waitForURL(`${app}/app/profile/`);
  });

  it('inside the host shows the pomodoro entry and locks page scrolling', async () => {
    const session = await storedSession(page);
    const host = await launchBrowser();
    try {
      // what the host's user script provides: the bridge under its two names, answering every command
      await host.context.addInitScript(() => {
        const bridge = { invoke: async () => null, listen: async () => () => {} };
        Object.assign(window, { __TALLYWAY_HOST__: bridge, __TALLYWAY_INTERNALS__: bridge });
      });
      // the session is stored from a page of the origin that runs no app code: a live app page could have
      // signed-out calls in flight whose 401 answers would clear it again
      await host.page.goto(`${app}/images/header-mark.png`);
      await host.page.evaluate((stored) => {
        localStorage.setItem('app_auth_session', JSON.stringify(stored));
        // a fresh profile would greet the user with the day's quote over the screen under test
        localStorage.setItem('prefs:dailyQuoteEnabled', '0');
      }, session);
      await saveNavPrefsOnService(null, []);
      await host.page.goto(`${app}/app/tasks/`);
      await expect
        .poll(() => sidebarLabels(host.page), { timeout: 15_000 })
        .toEqual(['任务', '四象限', 'AI 助手', '思虑深远', '番茄钟', '已完成']);
      expect(await host.page.evaluate(() => document.documentElement.classList.contains('app-host-shell'))).toBe(true);
      expect(await host.page.evaluate(() => getComputedStyle(document.body).overflow)).toBe('hidden');
      await expectAccessible(host.page, 'the tasks screen inside the host');
    } finally {
      await host.context.close();
    }
  });
});
