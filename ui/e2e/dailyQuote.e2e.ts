import type { BrowserContext, Page, Request } from 'playwright-core';
import { afterEach, describe, expect, inject, it } from 'vitest';
import { dialogTitled, dragOnto, pageLocalDate, registerThroughUi, uniqueEmail } from './harness/appActions';
import { expectAccessible } from './harness/accessibility';
import { launchBrowser } from './harness/browser';

const app = inject('appOrigin');
let context: BrowserContext | undefined;

afterEach(async () => {
  await context?.close();
  context = undefined;
});

async function freshBrowser(): Promise<Page> {
  const launched = await launchBrowser();
  context = launched.context;
  return launched.page;
}

const quoteText = (page: Page) => dialogTitled(page, '与君共勉').locator('.daily-quote-text');

/** Waits for the next acknowledgement the page sends and answers its body. */
function nextAck(page: Page): Promise<Record<string, unknown>> {
  return page
    .waitForRequest((r: Request) => r.method() === 'POST' && r.url().endsWith('/v1/quotes/today/ack'))
    .then((r) => r.postDataJSON());
}

describe('the daily quote in the browser', () => {
  it('greets once a day and acknowledges the quote shown first, even after two shuffles', async () => {
    const page = await freshBrowser();
    await registerThroughUi(page, app, uniqueEmail('quote'), { dailyQuotePrompt: true });
    const first = (await quoteText(page).textContent())!;
    await expectAccessible(page, 'the daily quote prompt');
    const date = await pageLocalDate(page);
    const cached = await page.evaluate((d) => JSON.parse(localStorage.getItem(`app_today_quote_${d}`)!), date);
    expect(cached).toMatchObject({ quote: { text: first }, shuffleDisabled: false });

    let shown = first;
    for (let i = 0; i < 2; i++) {
      await dialogTitled(page, '与君共勉').getByRole('button', { name: '换一句' }).click();
      await expect.poll(() => quoteText(page).textContent()).not.toBe(shown);
      shown = (await quoteText(page).textContent())!;
    }

    const ack = nextAck(page);
    await dialogTitled(page, '与君共勉').getByRole('button', { name: '共勉' }).click();
    expect(await ack).toEqual({ localDate: date, quoteId: String(cached.quote.id) });
    expect(await page.evaluate((d) => localStorage.getItem(`app_quote_ack_${d}`), date)).toBe('1');

    // the day is done: a reload and a return to the page show nothing more
    await page.reload();
    await page.locator('.tasks-header').waitFor();
    await page.waitForLoadState('networkidle');
    await page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
    await page.locator('.app-nav-item').first().waitFor();
    expect(await dialogTitled(page, '与君共勉').isVisible()).toBe(false);

    // the tasks screen's button still shows today's quote, and closing it sends nothing
    await page.getByRole('button', { name: '每日一句' }).click();
    expect(await quoteText(page).textContent()).toBe(first);
    const acks: string[] = [];
    page.on('request', (r) => {
      if (r.url().endsWith('/v1/quotes/today/ack')) acks.push(r.url());
    });
    await dialogTitled(page, '与君共勉').getByRole('button', { name: '共勉' }).click();
    await dialogTitled(page, '与君共勉').waitFor({ state: 'hidden' });
    await page.waitForLoadState('networkidle');
    expect(acks).toEqual([]);
  });

  it('with motto priority on, greets with the first motto and offers no other quote', async () => {
    const page = await freshBrowser();
    await registerThroughUi(page, app, uniqueEmail('motto'));
    await page.goto(`${app}/app/profile/`);
    await page.getByRole('button', { name: '座右铭' }).click();
    const mottos = dialogTitled(page, '座右铭');
    await mottos.getByText('暂无座右铭').waitFor();
    await expectAccessible(page, 'the empty mottos dialog');
    for (const [text, author] of [
      ['慢慢来，比较快', ''],
      ['  每天进步一点点  ', '我'],
    ]) {
      await mottos.getByRole('button', { name: '新建座右铭' }).click();
      const editor = dialogTitled(page, '新建座右铭');
      const body = editor.getByLabel('正文');
      await expect.poll(() => body.evaluate((el) => el === document.activeElement)).toBe(true);
      await expectAccessible(page, 'the motto editor');
      await body.fill(text);
      await editor.getByLabel('作者').fill(author);
      await editor.getByRole('button', { name: '创建' }).click();
      await editor.waitFor({ state: 'hidden' });
    }
    const row = (text: string) => mottos.locator('.entry-list-row', { hasText: text });
    await row('每天进步一点点').getByText('我').waitFor();
    // the prompt takes the mottos in the list's order: move the newer one to the top
    await expectAccessible(page, 'the mottos dialog with two mottos');
    const reordered = page.waitForResponse((r) => r.url().endsWith('/v1/users/me/mottos/reorder'));
    await dragOnto(page, row('每天进步一点点'), row('慢慢来，比较快'));
    expect((await reordered).status()).toBe(200);
    expect(await mottos.locator('.entry-list .mottos-row-text').allTextContents()).toEqual([
      '每天进步一点点',
      '慢慢来，比较快',
    ]);
    await mottos.getByRole('switch').click();
    await expect.poll(() => mottos.getByRole('switch').getAttribute('aria-checked')).toBe('true');
    await mottos.getByRole('button', { name: '完成' }).click();

    // the profile's switch turns the prompt back on; it shows from the next check on
    await page.getByRole('switch', { name: '每日一句' }).click();
    expect(await page.evaluate(() => localStorage.getItem('prefs:dailyQuoteEnabled'))).toBe('1');
    await page.reload();
    const prompt = dialogTitled(page, '与君共勉');
    await prompt.waitFor();
    expect(await quoteText(page).textContent()).toBe('每天进步一点点');
    expect(await prompt.locator('.daily-quote-attribution').textContent()).toBe('—— 我');
    expect(await prompt.getByRole('button', { name: '换一句' }).count()).toBe(0);
    await expectAccessible(page, 'the daily quote prompt with a motto');

    const ack = nextAck(page);
    await page.keyboard.press('Escape');
    expect(await ack).toMatchObject({ origin: 'motto', mottoId: expect.any(String) });
  });
});
