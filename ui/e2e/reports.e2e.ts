// The reports screen in chromium against the local service: last week's report with its figures and
// narrative, and the tab chosen by `?g=`.
import { describe, expect, it } from 'vitest';
import { expectAccessible } from './harness/accessibility';
import { page, app, onService, setUpSignedInBrowser } from './harness/signedInBrowser';

const DAY_MS = 86_400_000;

/** Wednesday noon (UTC) of the last ended UTC week, and that week's first and last day. */
function lastWeek() {
  const today = new Date(new Date().toISOString().slice(0, 10));
  const monday = new Date(today.getTime() - ((today.getUTCDay() + 6) % 7) * DAY_MS - 7 * DAY_MS);
  const long = (d: Date) => `${d.getUTCFullYear()}年${d.getUTCMonth() + 1}月${d.getUTCDate()}日`;
  return {
    wednesdayNoon: new Date(monday.getTime() + 2.5 * DAY_MS).toISOString(),
    label: `${long(monday)} 至 ${long(new Date(monday.getTime() + 6 * DAY_MS))}`,
  };
}

setUpSignedInBrowser('reports');

describe('the reports screen in the browser', () => {
  it('shows last week’s report with its figures and narrative', async () => {
    const week = lastWeek();
    const task = { note: '', category: '', dueAt: week.wednesdayNoon };
    await onService('POST', '/v1/tasks', { ...task, title: '写周报', completed: true });
    await onService('POST', '/v1/tasks', { ...task, title: '整理书架', completed: false });

    await page.goto(`${app}/app/reports/`);
    await page.getByRole('heading', { name: '报表' }).waitFor();
    await page.getByText('尚未查询。请选择历史周期后点击「查看报告」。').waitFor();
    expect(await page.getByRole('tab', { name: '周报' }).getAttribute('aria-selected')).toBe('true');
    await page.getByText(`已选：${week.label}（UTC）`).waitFor();
    await expectAccessible(page, 'the reports screen before a query');

    await page.getByRole('button', { name: '查看报告' }).click();
    const card = page.getByRole('region', { name: '周报' });
    await card.locator('.reports-rate').waitFor();
    expect(await card.locator('.reports-rate').textContent()).toBe('50%');
    expect(await card.locator('.reports-report-subtitle').textContent()).toBe(`基于账号任务。\n${week.label}（UTC）`);
    expect(await card.locator('.reports-figures').textContent()).toBe('完成数1总计2');
    await expect.poll(() => card.locator('.reports-narrative').count()).toBeGreaterThan(0);
    await expectAccessible(page, 'the week report');
  });

  it('opens on the month tab with ?g=month and ignores an unknown granularity', async () => {
    await page.goto(`${app}/app/reports/?g=month`);
    await page.getByRole('heading', { name: '报表' }).waitFor();
    expect(await page.getByRole('tab', { name: '月报' }).getAttribute('aria-selected')).toBe('true');
    await expectAccessible(page, 'the month tab of the reports screen');
    await page.goto(`${app}/app/reports/?g=quarter`);
    await page.getByRole('heading', { name: '报表' }).waitFor();
    expect(await page.getByRole('tab', { name: '周报' }).getAttribute('aria-selected')).toBe('true');
  });
});
