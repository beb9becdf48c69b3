// The tasks screen in chromium against the local service: creating, editing, completing (a repeating task's
// next occurrence shows without a reload), deleting plain and repeating tasks, reordering category chips.
import type { BrowserContext, Locator, Page, Request } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { expectAccessible } from './harness/accessibility';
import { callServiceAs, dragOnto, registerThroughUi, uniqueEmail } from './harness/appActions';
import { launchBrowser } from './harness/browser';
import { page, app, onService, service, setUpSignedInBrowser } from './harness/signedInBrowser';

setUpSignedInBrowser('tasks');

/** A daily series whose first occurrence is due in an hour, so it is open whatever the hour of the run. */
async function createDailySeries(title: string) {
  const dueAt = new Date(Date.now() + 3_600_000).toISOString();
  return onService('POST', '/v1/tasks', {
    title,
    dueAt,
    note: '',
    category: '',
    completed: false,
    quadrant: 'not_important_not_urgent',
    recurrence: { frequency: 'daily' },
  });
}

async function openTasksScreen() {
  await page.goto(`${app}/app/tasks/`);
  await page.locator('.tasks-header').waitFor();
  await page.locator('.tasks-loading').waitFor({ state: 'detached' });
}

const rows = (title: string): Locator =>
  page.locator('.task-row', { has: page.locator('.task-row-title', { hasText: title }) });
const section = (caption: string): Locator => page.getByRole('region', { name: caption, exact: true });
const dialog = (): Locator => page.getByRole('dialog');

/** Requests the page sends to the service while `action` runs. */
async function requestsDuring(action: () => Promise<void>): Promise<Request[]> {
  const seen: Request[] = [];
  const record = (request: Request) => {
    if (request.url().startsWith(service) && request.method() !== 'OPTIONS') seen.push(request);
  };
  page.on('request', record);
  try {
    await action();
  } finally {
    page.off('request', record);
  }
  return seen;
}

const describeRequest = (r: Request) => `${r.method()} ${new URL(r.url()).pathname}`;

async function clickDelete(row: Locator) {
  await row.hover();
  await row.getByRole('button', { name: '删除' }).click();
}

describe('tasks in the browser', () => {
  it('creates a task with the proposed evening due time and the first category', async () => {
    await onService('POST', '/v1/categories', { name: '工作', color: '#FA5151' });
    await openTasksScreen();
    await expectAccessible(page, 'the tasks screen');
    await page.getByRole('button', { name: '新建任务' }).click();
    await dialog().getByLabel('标题').waitFor();
    await expectAccessible(page, 'the new-task editor');
    await dialog().getByLabel('标题').fill('  准备周会材料  ');
    await dialog().getByLabel('备注').fill('第一页放结论');
    await dialog().getByRole('button', { name: '保存' }).click();
    await dialog().waitFor({ state: 'detached' });
    const row = rows('准备周会材料');
    await row.waitFor();
    expect(await row.locator('.task-row-due').textContent()).toMatch(/^(今天|明天) 20:00$/);
    expect(await row.locator('.task-row-category').textContent()).toBe('工作');
    expect(await row.locator('.task-row-note').textContent()).toBe('第一页放结论');
    const stored = (await onService('GET', '/v1/tasks')) as Array<Record<string, unknown>>;
    expect(stored.find((t) => t.title === '准备周会材料')).toMatchObject({ note: '第一页放结论', category: '工作' });
  });

  it('edits a task: a cleared due time moves it to the tasks without due date', async () => {
    await rows('准备周会材料').locator('.task-row-body').click();
    await dialog().getByText('编辑任务').waitFor();
    await expectAccessible(page, 'the task editor');
    await dialog().getByLabel('标题').fill('准备周会材料（终稿）');
    await dialog().locator('.ant-picker').hover();
    await dialog().locator('.ant-picker-clear').click();
    expect(await dialog().getByLabel('截止时间').inputValue()).toBe('');
    const sent = await requestsDuring(async () => {
      await dialog().getByRole('button', { name: '保存' }).click();
      await dialog().waitFor({ state: 'detached' });
    });
    expect(sent.find((r) => r.method() === 'PATCH')?.postDataJSON()).toMatchObject({ dueAt: null });
    await section('无截止日期').locator('.task-row-title', { hasText: '准备周会材料（终稿）' }).waitFor();
    expect(await rows('准备周会材料（终稿）').locator('.task-row-due').count()).toBe(0);
  });

  it('shows an error under the form and keeps the dialog when saving fails', async () => {
    await page.route(`${service}/v1/tasks`, (route) =>
      route.request().method() === 'POST'
        ? route.fulfill({ status: 500, headers: { 'Access-Control-Allow-Origin': app }, body: '' })
        : route.fallback(),
    );
    try {
      await page.getByRole('button', { name: '新建任务' }).click();
      await dialog().getByLabel('标题').fill('不会保存的任务');
      await dialog().getByRole('button', { name: '保存' }).click();
      await dialog().locator('.task-editor-error', { hasText: '创建任务失败 (500)' }).waitFor();
      expect(await dialog().getByLabel('标题').inputValue()).toBe('不会保存的任务');
      await expectAccessible(page, 'the task editor with a failed save');
    } finally {
      await page.unroute(`${service}/v1/tasks`);
    }
    await dialog().getByRole('button', { name: '取消' }).click();
    await dialog().waitFor({ state: 'detached' });
    expect(await rows('不会保存的任务').count()).toBe(0);
  });

  it('completes a one-off task, which leaves the lists', async () => {
    const row = rows('准备周会材料（终稿）');
    await row.getByRole('checkbox', { name: '标记完成' }).click();
    await row.waitFor({ state: 'detached' });
    const stored = (await onService('GET', '/v1/tasks')) as Array<Record<string, unknown>>;
    expect(stored.find((t) => t.title === '准备周会材料（终稿）')?.completed).toBe(true);
  });

  it('completes a repeating task and shows its next occurrence without reloading the list', async () => {
    await createDailySeries('晨跑');
    await openTasksScreen();
    const first = rows('晨跑');
    await first.waitFor();
    expect(await first.locator('.task-row-meta').textContent()).toContain('↻ 重复');
    const firstId = await first.getAttribute('data-task-id');
    const sent = await requestsDuring(async () => {
      await first.getByRole('checkbox', { name: '标记完成' }).click();
      await page.locator(`.task-row:not([data-task-id="${firstId}"])`, { hasText: '晨跑' }).waitFor();
    });
    expect(sent.map(describeRequest)).toEqual([`POST /v1/tasks/${firstId}/complete`]);
    expect(await rows('晨跑').count()).toBe(1);
  });

  it('deletes a plain task after asking', async () => {
    await onService('POST', '/v1/tasks', { title: '过期传单', dueAt: null, note: '', category: '', completed: false });
    await openTasksScreen();
    await clickDelete(rows('过期传单'));
    await dialog().getByText('确定删除「过期传单」？').waitFor();
    await expectAccessible(page, 'the delete question of a task');
    await dialog().getByRole('button', { name: '删除' }).click();
    await rows('过期传单').waitFor({ state: 'detached' });
    await dialog().waitFor({ state: 'detached' });
  });

  it('cancels one occurrence of a repeating task and reloads the series', async () => {
    const row = rows('晨跑');
    const id = await row.getAttribute('data-task-id');
    const sent = await requestsDuring(async () => {
      await clickDelete(row);
      await dialog().getByText('取消重复待办').waitFor();
      await expectAccessible(page, 'the delete question of a repeating task');
      await dialog().getByRole('button', { name: '仅取消这一次' }).click();
      await dialog().waitFor({ state: 'detached' });
    });
    const deleteRequest = sent.find((r) => r.method() === 'DELETE')!;
    expect(describeRequest(deleteRequest)).toBe(`DELETE /v1/tasks/${id}`);
    expect(deleteRequest.postDataJSON()).toEqual({ scope: 'occurrence' });
    expect(sent.map(describeRequest)).toContain('GET /v1/tasks');
    // the series goes on with a later occurrence
    await page.locator(`.task-row:not([data-task-id="${id}"])`, { hasText: '晨跑' }).waitFor();
  });

  it('ends a whole series', async () => {
    await clickDelete(rows('晨跑'));
    await dialog().getByRole('button', { name: '结束整个重复' }).click();
    await dialog().waitFor({ state: 'detached' });
    await rows('晨跑').waitFor({ state: 'detached' });
    const stored = (await onService('GET', '/v1/tasks')) as Array<Record<string, unknown>>;
    expect(stored.filter((t) => t.title === '晨跑' && !t.completed)).toEqual([]);
  });

  it('shows a failing delete in a banner for four seconds and keeps the dialog open', async () => {
    await onService('POST', '/v1/tasks', {
      title: '删不掉的任务',
      dueAt: null,
      note: '',
      category: '',
      completed: false,
    });
    await openTasksScreen();
    await page.route(`${service}/v1/tasks/*`, (route) =>
      route.request().method() === 'DELETE'
        ? route.fulfill({
            status: 503,
            contentType: 'application/json',
            headers: { 'Access-Control-Allow-Origin': app },
            body: JSON.stringify({ error: '服务维护中' }),
          })
        : route.fallback(),
    );
    try {
      await clickDelete(rows('删不掉的任务'));
      await dialog().getByRole('button', { name: '删除' }).click();
      const banner = page.locator('.task-delete-banner', { hasText: '服务维护中' });
      await banner.waitFor();
      const shownAt = Date.now();
      expect(await dialog().isVisible()).toBe(true);
      await expectAccessible(page, 'the failed-delete banner');
      await banner.waitFor({ state: 'detached', timeout: 10_000 });
      expect(Date.now() - shownAt).toBeGreaterThan(3_000);
      expect(await rows('删不掉的任务').count()).toBe(1);
    } finally {
      await page.unroute(`${service}/v1/tasks/*`);
    }
    await dialog().getByRole('button', { name: '取消' }).click();
  });
});

describe('category chips in the browser', () => {
  const chipNames = async () => (await page.locator('.category-chip').allTextContents()).map((t) => t.trim());

  it('filters by a chip and reorders chips by dragging, and the order survives a reload', async () => {
    const existing = ((await onService('GET', '/v1/categories')) as Array<{ name: string }>).map((c) => c.name);
    for (const name of ['工作', '学习', '家务']) {
      if (!existing.includes(name)) await onService('POST', '/v1/categories', { name });
    }
    await onService('POST', '/v1/tasks', {
      title: '洗衣服',
      dueAt: null,
      note: '',
      category: '家务',
      completed: false,
    });
    await openTasksScreen();
    // the categories come in their own call, which may answer after the task list
    await expect.poll(chipNames).toEqual(['全部', '工作', '学习', '家务']);

    await page.locator('.category-chip', { hasText: '家务' }).click();
    await rows('洗衣服').waitFor();
    expect(await page.locator('.task-row').count()).toBe(1);
    await page.locator('.category-chip', { hasText: '全部' }).click();

    const sent = await requestsDuring(async () => {
      // waited for from before the drop, whose call may answer before the drag returns
      const reordered = page.waitForResponse((r) => r.url().endsWith('/v1/categories/reorder'));
      await dragOnto(
        page,
        page.locator('.category-chip', { hasText: '工作' }),
        page.locator('.category-chip', { hasText: '家务' }),
      );
      await reordered;
    });
    expect(sent.map(describeRequest)).toEqual(['PUT /v1/categories/reorder']);
    expect(await chipNames()).toEqual(['全部', '学习', '家务', '工作']);
    await openTasksScreen();
    await expect.poll(chipNames).toEqual(['全部', '学习', '家务', '工作']);
  });

  it('puts the chips back in the stored order when the service refuses a new order', async () => {
    await page.route(`${service}/v1/categories/reorder`, (route) =>
      route.fulfill({ status: 500, headers: { 'Access-Control-Allow-Origin': app }, body: '' }),
    );
    try {
      await dragOnto(
        page,
        page.locator('.category-chip', { hasText: '工作' }),
        page.locator('.category-chip', { hasText: '学习' }),
      );
      await page.locator('.ant-message', { hasText: '排序失败，请稍后重试' }).waitFor();
      await page.waitForFunction(
        () =>
          [...document.querySelectorAll('.category-chip')].map((c) => c.textContent).join() === '全部,学习,家务,工作',
      );
    } finally {
      await page.unroute(`${service}/v1/categories/reorder`);
    }
  });

  it('sends nothing when a chip is dropped on itself or outside the bar', async () => {
    const chip = page.locator('.category-chip', { hasText: '学习' });
    const sent = await requestsDuring(async () => {
      await dragOnto(page, chip, chip);
      await dragOnto(page, chip, page.locator('.tasks-header h1'));
      await page.waitForTimeout(500);
    });
    expect(sent).toEqual([]);
    expect(await chipNames()).toEqual(['全部', '学习', '家务', '工作']);
  });
});

describe('category management in the browser', () => {
  const chipNames = async () => (await page.locator('.category-chip').allTextContents()).map((t) => t.trim());
  const modal = (title: string) =>
    page.locator('.ant-modal', { has: page.locator('.ant-modal-title', { hasText: title }) });

  it('creates, renames and deletes categories on the profile screen, and the chips follow', async () => {
    await page.goto(`${app}/app/profile/`);
    await page.getByRole('button', { name: '标签管理' }).click();
    const list = modal('标签管理');
    await list.getByRole('button', { name: '新建标签' }).waitFor();
    await expectAccessible(page, 'the category list');
    await list.getByRole('button', { name: '新建标签' }).click();
    const create = modal('新建标签');
    await create.getByLabel('标签名称').waitFor();
    await expectAccessible(page, 'the new-category editor');
    await create.getByLabel('标签名称').fill('运动');
    await create.getByRole('button', { name: '颜色 #009688' }).click();
    await create.getByLabel('标签名称').press('Enter');
    await list.getByRole('button', { name: '运动' }).waitFor();

    await list.getByRole('button', { name: '家务' }).click();
    const edit = modal('编辑标签');
    await edit.getByLabel('标签名称').fill('家务事');
    await edit.getByRole('button', { name: '保存' }).click();
    await list.getByRole('button', { name: '家务事' }).waitFor();

    await list.getByRole('button', { name: '学习' }).click();
    await edit.getByRole('button', { name: '删除' }).click();
    await modal('删除标签').getByRole('button', { name: '删除' }).waitFor();
    await expectAccessible(page, 'the delete question of a category');
    await modal('删除标签').getByRole('button', { name: '删除' }).click();
    await list.getByRole('button', { name: '学习' }).waitFor({ state: 'detached' });
    await list.getByRole('button', { name: '完成' }).click();

    const stored = (await onService('GET', '/v1/categories')) as Array<{ name: string; color: string | null }>;
    expect(stored.map((c) => c.name)).toEqual(['家务事', '工作', '运动']);
    expect(stored.find((c) => c.name === '运动')?.color).toBe('#009688');
    await openTasksScreen();
    await expect.poll(chipNames).toEqual(['全部', '家务事', '工作', '运动']);
    // a task of a renamed category follows the new name on the service
    await page.locator('.category-chip', { hasText: '家务事' }).click();
    await rows('洗衣服').waitFor();
  });
});

describe('a long task list in the browser', () => {
  const COUNT = 150;
  let longContext: BrowserContext;
  let longPage: Page;
  const title = (n: number) => `长列表 ${String(n).padStart(3, '0')}`;
  const longRow = (n: number) =>
    longPage.locator('.task-row', { has: longPage.locator('.task-row-title', { hasText: title(n) }) });
  const drawnRows = () => longPage.locator('.task-row').count();
  const focusedTitle = () =>
    longPage.evaluate(
      () => document.activeElement?.closest('.task-row')?.querySelector('.task-row-title')?.textContent,
    );

  beforeAll(async () => {
    ({ context: longContext, page: longPage } = await launchBrowser());
    await registerThroughUi(longPage, app, uniqueEmail('long-list'));
    // without due dates, so they list in creation order in one section
    for (let n = 1; n <= COUNT; n++) {
      await callServiceAs(longPage, service, 'POST', '/v1/tasks', {
        title: title(n),
        dueAt: null,
        note: '',
        category: '',
        completed: false,
        quadrant: 'not_important_not_urgent',
      });
    }
  });

  afterAll(async () => {
    await longContext?.close();
  });

  it('draws only the rows in view, keeps a focused row while the windowed list arrives and while it scrolls away, and completes the last row', async () => {
    // the windowed list's code is held back until the task list has been answered and the screen has drawn it
    const windowedCode = '**/assets/WindowedList-*.js';
    let releaseCode = () => {};
    const codeHeld = new Promise<void>((resolve) => (releaseCode = resolve));
    await longPage.route(windowedCode, async (route) => {
      await codeHeld;
      await route.continue();
    });
    const listed = longPage.waitForResponse((r) => new URL(r.url()).pathname.endsWith('/v1/tasks'));
    await longPage.goto(`${app}/app/tasks/`);
    await listed;
    const waitingList = longPage.locator('.tasks-list[aria-busy="true"]');
    await expect.poll(async () => (await longRow(1).count()) + (await waitingList.count())).toBeGreaterThan(0);
    // a row drawn before the code is there is focused now, and must keep the focus when the code arrives
    const drawnBeforeCode = (await longRow(1).count()) > 0;
    if (drawnBeforeCode) await longRow(1).locator('.task-row-body').focus();
    releaseCode();
    await expect.poll(() => longPage.locator('.tasks-list [data-index]').count()).toBeGreaterThan(0);
    await longPage.unroute(windowedCode);
    await expect.poll(drawnRows).toBeLessThan(60);
    if (!drawnBeforeCode) await longRow(1).locator('.task-row-body').focus();
    expect(await focusedTitle()).toBe(title(1));
    // scrolled again until the last row is drawn: rows measured on the way change the list's height
    await expect
      .poll(async () => {
        await longPage.locator('.app-content').evaluate((main) => (main.scrollTop = main.scrollHeight));
        return longRow(COUNT).count();
      })
      .toBe(1);
    expect(await drawnRows()).toBeLessThan(COUNT / 2);
    expect(await focusedTitle()).toBe(title(1));
    // the keyboard still works on the scrolled-out row: Enter opens its editor
    await longPage.keyboard.press('Enter');
    await expect.poll(() => longPage.getByRole('dialog').getByLabel('标题').inputValue()).toBe(title(1));
    await longPage.keyboard.press('Escape');
    await longPage.getByRole('dialog').waitFor({ state: 'hidden' });

    await longRow(COUNT).getByRole('checkbox', { name: '标记完成' }).click();
    await longRow(COUNT).waitFor({ state: 'detached' });
    await longRow(COUNT - 1).waitFor();
  });
});
