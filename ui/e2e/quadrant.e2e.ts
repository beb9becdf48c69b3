// The quadrant screen in chromium against the local service: reached from the sidebar, the 2 × 2 matrix and
// the stacked panels of a narrow window, creating a task in a panel, moving one by editing its quadrant,
// completing and deleting from a panel.
import type { Locator } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { expectAccessible, waitForAnimations } from './harness/accessibility';
import { page, app, onService, setUpSignedInBrowser } from './harness/signedInBrowser';

const storedTask = async (title: string) =>
  ((await onService('GET', '/v1/tasks')) as Array<Record<string, unknown>>).find((t) => t.title === title);

setUpSignedInBrowser('quadrant');

const panel = (label: string): Locator => page.getByRole('region', { name: label, exact: true });
const rowIn = (label: string, title: string): Locator =>
  panel(label).locator('.task-row', { has: page.locator('.task-row-title', { hasText: title }) });
const dialog = (): Locator => page.getByRole('dialog');
const PANELS = ['重要紧急', '重要不紧急', '不重要但紧急', '不重要不紧急'];

async function boxes() {
  return Promise.all(PANELS.map(async (label) => (await panel(label).boundingBox())!));
}

describe('the quadrant screen in the browser', () => {
  it('opens from the sidebar with four empty panels in a 2 × 2 matrix that fills the window', async () => {
    await page.locator('aside.app-sidebar .app-nav-item', { hasText: '四象限' }).click();
    await page.waitForURL(`${app}/app/quadrant/`);
    await page.getByRole('heading', { name: '四象限' }).waitFor();
    expect(await page.getByText('暂无任务').count()).toBe(4);
    const [a, b, c, d] = await boxes();
    expect(Math.abs(a.y - b.y)).toBeLessThan(1);
    expect(Math.abs(c.y - d.y)).toBeLessThan(1);
    expect(b.x).toBeGreaterThan(a.x + a.width - 1);
    expect(c.y).toBeGreaterThan(a.y + a.height - 1);
    // the matrix reaches down to the bottom of the window, less the frame's padding
    expect(c.y + c.height).toBeGreaterThan(800 - 40);
    expect(c.y + c.height).toBeLessThanOrEqual(800);
    await expectAccessible(page, 'the quadrant screen');
  });

  it('creates a task from a panel, which lands in that panel', async () => {
    await page.getByRole('button', { name: '在「重要不紧急」新建任务' }).click();
    await dialog().getByLabel('标题').fill('学一门新语言');
    expect(await dialog().getByText('重要不紧急').count()).toBeGreaterThan(0);
    await expectAccessible(page, 'the new-task dialog of a quadrant panel');
    await dialog().getByRole('button', { name: '保存' }).click();
    await dialog().waitFor({ state: 'detached' });
    await rowIn('重要不紧急', '学一门新语言').waitFor();
    expect(await panel('重要不紧急').getByText('暂无任务').count()).toBe(0);
    await expectAccessible(page, 'the quadrant screen with a task');
    expect(await storedTask('学一门新语言')).toMatchObject({ quadrant: 'important_not_urgent', completed: false });
  });

  it('moves a task to another panel when its quadrant is edited', async () => {
    await rowIn('重要不紧急', '学一门新语言').locator('.task-row-body').click();
    await dialog().getByText('编辑任务').waitFor();
    // a select opened while the dialog still zooms in can close again as the dialog settles its focus
    await waitForAnimations(page);
    await dialog().getByLabel('四象限').click();
    const option = page.locator('.ant-select-dropdown:not(.ant-select-dropdown-hidden)').getByTitle('重要紧急');
    await option.waitFor();
    await waitForAnimations(page);
    await option.click();
    await dialog().getByRole('button', { name: '保存' }).click();
    await dialog().waitFor({ state: 'detached' });
    await rowIn('重要紧急', '学一门新语言').waitFor();
    expect(await rowIn('重要不紧急', '学一门新语言').count()).toBe(0);
    expect(await storedTask('学一门新语言')).toMatchObject({ quadrant: 'important_urgent' });
  });

  it('completes a task, which leaves the matrix', async () => {
    await onService('POST', '/v1/tasks', {
      title: '回复邮件',
      dueAt: null,
      note: '',
      category: '',
      completed: false,
      quadrant: 'not_important_urgent',
    });
    await page.reload();
    const row = rowIn('不重要但紧急', '回复邮件');
    await row.getByRole('checkbox', { name: '标记完成' }).click();
    await row.waitFor({ state: 'detached' });
    await panel('不重要但紧急').getByText('暂无任务').waitFor();
    expect(await storedTask('回复邮件')).toMatchObject({ completed: true });
  });

  it('deletes a task from a panel after asking', async () => {
    const row = rowIn('重要紧急', '学一门新语言');
    await row.hover();
    await row.getByRole('button', { name: '删除' }).click();
    await dialog().getByText('确定删除「学一门新语言」？').waitFor();
    await expectAccessible(page, 'the delete dialog on the quadrant screen');
    await dialog().getByRole('button', { name: '删除' }).click();
    await row.waitFor({ state: 'detached' });
    expect(await storedTask('学一门新语言')).toBeUndefined();
  });

  it('stacks the four panels in the same order on a narrow window', async () => {
    await page.setViewportSize({ width: 600, height: 900 });
    try {
      await panel('重要紧急').waitFor();
      // the layout follows the window's width on the next render
      await expect
        .poll(async () => {
          const now = await boxes();
          return now.every((box) => Math.abs(box.x - now[0].x) < 1);
        })
        .toBe(true);
      const stacked = await boxes();
      for (let i = 1; i < stacked.length; i++) {
        expect(Math.abs(stacked[i].x - stacked[0].x)).toBeLessThan(1);
        expect(stacked[i].y).toBeGreaterThan(stacked[i - 1].y + stacked[i - 1].height - 1);
        expect(Math.abs(stacked[i].height - stacked[0].height)).toBeLessThan(2);
      }
      await expectAccessible(page, 'the quadrant screen on a narrow window');
    } finally {
      await page.setViewportSize({ width: 1200, height: 800 });
    }
  });
});
