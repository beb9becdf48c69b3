// The completed-tasks screen in chromium against the local service: paging, the category filter, reopening a
// task completed on the tasks screen (it returns there) and deleting from the archive.
import type { Locator } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { expectAccessible } from './harness/accessibility';
import { page, app, onService, setUpSignedInBrowser } from './harness/signedInBrowser';

const addTask = (title: string, fields: Record<string, unknown> = {}) =>
  onService('POST', '/v1/tasks', { title, dueAt: null, note: '', category: '', completed: false, ...fields });

setUpSignedInBrowser('archive');

beforeAll(async () => {
  await onService('POST', '/v1/categories', { name: '工作', color: null });
  // 22 completed tasks: more than one page
  for (let i = 1; i <= 21; i += 1) await addTask(`旧任务 ${String(i).padStart(2, '0')}`, { completed: true });
  await addTask('周报', { completed: true, category: '工作' });
});

const rows = (title: string): Locator =>
  page.locator('.task-row', { has: page.locator('.task-row-title', { hasText: title }) });
const archiveRows = () => page.locator('.archive-list .task-row');

/** Through the sidebar, so the task store stays as it is, like a user moving between screens. */
async function openFromSidebar(label: string) {
  await page.locator('aside.app-sidebar .app-nav-item', { hasText: label }).click();
}

async function waitForArchiveList() {
  await page.getByRole('heading', { name: '已完成' }).waitFor();
  await page.locator('.archive-status').waitFor({ state: 'detached' });
}

describe('the completed tasks in the browser', () => {
  it('lists a first page of 20 and appends the rest on "加载更多"', async () => {
    await page.goto(`${app}/app/archive/`);
    await waitForArchiveList();
    expect(await archiveRows().count()).toBe(20);
    await expectAccessible(page, 'the archive screen');
    await page.getByRole('button', { name: /加载更多/ }).click();
    await expect.poll(() => archiveRows().count()).toBe(22);
    await page.getByRole('button', { name: /加载更多/ }).waitFor({ state: 'detached' });
  });

  it('filters to the tasks without category', async () => {
    await page.getByLabel('标签').click();
    const dropdown = page.locator('.ant-select-dropdown:not(.ant-select-dropdown-hidden)');
    await dropdown.getByTitle('未分类').waitFor();
    await expectAccessible(page, 'the category filter of the archive');
    await dropdown.getByTitle('未分类').click();
    await expect.poll(() => rows('周报').count()).toBe(0);
    await expect.poll(() => archiveRows().count()).toBe(20);
  });

  it('reopens a task completed on the tasks screen, which returns to the tasks screen', async () => {
    await addTask('给绿萝浇水');
    await page.goto(`${app}/app/tasks/`);
    await rows('给绿萝浇水').getByRole('checkbox', { name: '标记完成' }).click();
    await rows('给绿萝浇水').waitFor({ state: 'detached' });

    await openFromSidebar('已完成');
    await waitForArchiveList();
    const row = rows('给绿萝浇水');
    await row.getByRole('checkbox', { name: '标记未完成' }).click();
    await row.waitFor({ state: 'detached' });
    const stored = (await onService('GET', '/v1/tasks')) as Array<Record<string, unknown>>;
    expect(stored.find((t) => t.title === '给绿萝浇水')?.completed).toBe(false);

    await openFromSidebar('任务');
    await page
      .getByRole('region', { name: '无截止日期', exact: true })
      .locator('.task-row-title', { hasText: '给绿萝浇水' })
      .waitFor();
  });

  it('deletes a completed task after asking', async () => {
    await page.goto(`${app}/app/archive/`);
    await waitForArchiveList();
    const row = rows('旧任务 21');
    await row.hover();
    await row.getByRole('button', { name: '删除' }).click();
    await page.getByRole('dialog').getByRole('button', { name: '删除' }).waitFor();
    await expectAccessible(page, 'the delete question of the archive');
    await page.getByRole('dialog').getByRole('button', { name: '删除' }).click();
    await row.waitFor({ state: 'detached' });
    const stored = (await onService('GET', '/v1/tasks')) as Array<Record<string, unknown>>;
    expect(stored.some((t) => t.title === '旧任务 21')).toBe(false);
  });
});
