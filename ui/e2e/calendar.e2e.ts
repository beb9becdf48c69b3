// The calendar screen in chromium against the local service: reached from the tasks screen, picking a day,
// adding a task due on it (09:00 of that day), the day's dot and list, completing it, paging months.
import type { Locator } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { expectAccessible } from './harness/accessibility';
import { page, app, onService, setUpSignedInBrowser } from './harness/signedInBrowser';

setUpSignedInBrowser('calendar');

// a day of this month other than today, so that picking it changes the selection whatever the date of the run
const today = new Date();
const picked = new Date(today.getFullYear(), today.getMonth(), today.getDate() === 15 ? 16 : 15);
const cellLabel = (d: Date) => `${d.getMonth() + 1}月${d.getDate()}日`;
const pad2 = (n: number) => String(n).padStart(2, '0');
const monthTitle = (d: Date) => `${d.getFullYear()}年${d.getMonth() + 1}月`;

const cell = (label: string): Locator => page.getByRole('button', { name: label, exact: true });
/** What a day's cell shows, under its button. */
const cellBox = (label: string): Locator => page.locator('.calendar-day', { has: cell(label) });
const dayList = (): Locator => page.locator('.calendar-day-list');
const dialog = (): Locator => page.getByRole('dialog');

describe('the calendar screen in the browser', () => {
  it("opens from the tasks screen's 日历 button on this month, with today selected", async () => {
    await page.goto(`${app}/app/tasks/`);
    await page.getByRole('link', { name: '日历' }).click();
    await page.waitForURL(`${app}/app/calendar/`);
    await page.getByRole('heading', { name: '日历' }).waitFor();
    expect(await page.locator('.calendar-month-title').textContent()).toBe(monthTitle(today));
    expect(await cell(`${cellLabel(today)}，今天`).getAttribute('aria-pressed')).toBe('true');
    expect(await dayList().getByText('当天暂无待办').count()).toBe(1);
    await expectAccessible(page, 'the calendar screen');
  });

  it('adds a task on a picked day at 09:00, and shows its dot and the day list', async () => {
    await cell(cellLabel(picked)).click();
    expect(await cell(cellLabel(picked)).getAttribute('aria-pressed')).toBe('true');
    await page.getByRole('button', { name: '新建任务' }).click();
    const due = `${picked.getFullYear()}-${pad2(picked.getMonth() + 1)}-${pad2(picked.getDate())} 09:00`;
    expect(await dialog().getByLabel('截止时间').inputValue()).toBe(due);
    await expectAccessible(page, 'the new-task dialog of the calendar');
    await dialog().getByLabel('标题').fill('取快递');
    await dialog().getByRole('button', { name: '保存' }).click();
    await dialog().waitFor({ state: 'detached' });
    await dayList().locator('.task-row-title', { hasText: '取快递' }).waitFor();
    expect(await dayList().getByText('当天暂无待办').count()).toBe(0);
    expect(await cellBox(cellLabel(picked)).locator('.calendar-day-dot-on').count()).toBe(1);
    const stored = (await onService('GET', '/v1/tasks')) as Array<Record<string, unknown>>;
    const dueAt = stored.find((t) => t.title === '取快递')?.dueAt as string;
    expect(Date.parse(dueAt)).toBe(new Date(picked.getFullYear(), picked.getMonth(), picked.getDate(), 9).getTime());
    await expectAccessible(page, 'the calendar with a task on the selected day');
  });

  it('completes the task: it leaves the list and the day loses its dot', async () => {
    await dayList().getByRole('checkbox', { name: '标记完成' }).click();
    await dayList().getByText('当天暂无待办').waitFor();
    expect(await cellBox(cellLabel(picked)).locator('.calendar-day-dot-on').count()).toBe(0);
  });

  it('pages to the next month and back without losing the selected day', async () => {
    const heading = await dayList().getByRole('heading').textContent();
    await page.getByRole('button', { name: '下个月' }).click();
    const next = new Date(today.getFullYear(), today.getMonth() + 1, 1);
    expect(await page.locator('.calendar-month-title').textContent()).toBe(monthTitle(next));
    expect(await dayList().getByRole('heading').textContent()).toBe(heading);
    await page.getByRole('button', { name: '上个月' }).click();
    expect(await cell(cellLabel(picked)).getAttribute('aria-pressed')).toBe('true');
  });

  it('shows the 2026 holidays: 春节 and its rest days in February', async () => {
    const steps = (today.getFullYear() - 2026) * 12 + today.getMonth() - 1;
    const button = page.getByRole('button', { name: steps >= 0 ? '上个月' : '下个月' });
    for (let i = 0; i < Math.abs(steps); i++) await button.click();
    expect(await page.locator('.calendar-month-title').textContent()).toBe('2026年2月');
    expect(await cellBox('2月17日').locator('.calendar-day-note').textContent()).toBe('春节');
    expect(await cellBox('2月16日').locator('.calendar-day-note').textContent()).toBe('休');
    expect(await cellBox('2月1日').locator('.calendar-day-note').textContent()).toBe('十四');
    await expectAccessible(page, 'the calendar in a month with holidays');
  });

  it('goes back to the tasks screen from its 任务 link', async () => {
    await page.locator('.calendar-header').getByRole('link', { name: '任务' }).click();
    await page.waitForURL(`${app}/app/tasks/`);
  });
});
