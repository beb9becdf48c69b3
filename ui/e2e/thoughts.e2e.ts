// The thoughts screen in chromium against the local service: writing with formatting, tags, the heatmap and tag
// filters, archive, restore, delete, the share card's PNG, and stored HTML that tries to run code.
import { readFileSync } from 'node:fs';
import type { Locator } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { expectAccessible } from './harness/accessibility';
import { page, app, onService, setUpSignedInBrowser } from './harness/signedInBrowser';

interface StoredThought {
  id: string;
  bodyHtml: string;
  bodyPlain: string;
  tagIds: string[];
}

const storedThoughts = async (archived = false) =>
  ((await onService('GET', `/v1/thoughts?archived=${archived ? 1 : 0}&limit=100`)) as { items: StoredThought[] }).items;

const cards = () => page.locator('.thoughts-scroll .thought-card');
const card = (text: string): Locator => page.locator('.thoughts-scroll .thought-card', { hasText: text });
const dialog = (title: string) =>
  page.locator('.ant-modal', { has: page.locator('.ant-modal-title', { hasText: title }) });
const confirmDialog = () => page.locator('.ant-modal-confirm, .ant-modal').filter({ hasText: '取消' }).last();

async function waitForList() {
  await page.locator('.thoughts-scroll .ant-spin').waitFor({ state: 'detached' });
}

async function openCardMenu(target: Locator, action: string) {
  await target.hover();
  await target.getByRole('button', { name: '更多' }).click();
  await page.locator('.ant-dropdown:not(.ant-dropdown-hidden)').getByText(action, { exact: true }).click();
}

setUpSignedInBrowser('thoughts', { viewport: { width: 1400, height: 900 } });

describe('the thoughts screen in the browser', () => {
  it('creates a tag with a preset emoji in the tag manager', async () => {
    await page.goto(`${app}/app/thoughts/`);
    await page.getByRole('heading', { name: '思虑深远' }).waitFor();
    await page.getByText('暂无思考，点击「写下思考」开始').waitFor();
    await expectAccessible(page, 'the empty thoughts screen');
    await page.getByRole('button', { name: '设置' }).click();
    await expectAccessible(page, 'the thoughts settings dialog');
    await dialog('设置').getByText('管理标签').click();
    await expectAccessible(page, 'the empty tag manager');
    await dialog('管理标签').getByRole('button', { name: '新增' }).click();
    const editor = dialog('新建标签');
    await editor.getByLabel('emoji', { exact: true }).fill('a');
    await editor.getByText('仅支持 emoji').waitFor();
    await expectAccessible(page, 'the tag editor with its emoji error');
    expect(await editor.getByLabel('emoji', { exact: true }).inputValue()).toBe('');
    await editor.getByRole('button', { name: '📚' }).click();
    await editor.getByLabel('标签名称').fill('读书');
    await editor.getByRole('button', { name: '添加' }).click();
    await page.getByText('标签已创建').waitFor();
    await dialog('管理标签').locator('.tag-manager-label', { hasText: '📚 读书' }).waitFor();
    await dialog('管理标签').getByRole('button', { name: '完成' }).click();
    await page.locator('.thought-side-tag', { hasText: '📚 读书' }).waitFor();
  });

  it('writes a thought with formatting and a tag, and refuses an empty one', async () => {
    await page.getByRole('button', { name: '写下思考' }).click();
    const editor = dialog('写下思考');
    const body = editor.getByRole('textbox', { name: '思考内容' });
    await body.waitFor();
    await editor.getByRole('button', { name: '保存' }).click();
    await editor.getByText('请输入内容').waitFor();
    await expectAccessible(page, 'the thought editor with its error');

    await body.click();
    await editor.getByRole('button', { name: 'H1 一级标题' }).click();
    await page.keyboard.type('读书笔记');
    await page.keyboard.press('Enter');
    await editor.getByRole('button', { name: '粗体' }).click();
    await page.keyboard.type('重点');
    await editor.getByRole('button', { name: '粗体' }).click();
    await page.keyboard.type('在这里');
    await page.keyboard.press('Enter');
    await editor.getByRole('button', { name: '无序列表' }).click();
    await page.keyboard.type('第一条');
    await editor.locator('#thought-editor-tags').click();
    await page.locator('.ant-select-dropdown:not(.ant-select-dropdown-hidden)').getByText('📚 读书').click();
    await page.keyboard.press('Escape');
    await editor.getByRole('button', { name: '保存' }).click();
    await editor.waitFor({ state: 'hidden' });

    await card('读书笔记').waitFor();
    await card('读书笔记').locator('.thought-card-tag', { hasText: '📚 读书' }).waitFor();
    const [stored] = await storedThoughts();
    expect(stored.bodyHtml).toContain('<h1>读书笔记</h1>');
    expect(stored.bodyHtml).toContain('<strong>重点</strong>');
    expect(stored.bodyHtml).toMatch(/<ul><li><p>第一条<\/p><\/li><\/ul>/);
    expect(stored.tagIds).toHaveLength(1);
    await page.locator('.thought-side-count-number', { hasText: '1' }).waitFor();
  });

  it('filters by a heatmap day and by a tag, and clears each filter on a second click', async () => {
    await onService('POST', '/v1/thoughts', { bodyHtml: '<p>没有标签的一条</p>', tagIds: [] });
    await page.reload();
    await waitForList();
    await expect.poll(() => cards().count()).toBe(2);
    await expectAccessible(page, 'the thoughts screen with its heatmap and cards');

    const cells = page.locator('.thought-heatmap-cell');
    expect([57, 58, 59, 60, 61, 62, 63]).toContain(await cells.count());
    const today = cells.last();
    expect(await today.getAttribute('data-count')).toBe('2');
    await today.click();
    await waitForList();
    await expect.poll(() => cards().count()).toBe(2);
    await cells.first().click();
    await page.getByText('该日暂无思考').waitFor();
    await cells.first().click();
    await waitForList();
    await expect.poll(() => cards().count()).toBe(2);

    await page.locator('.thought-side-tag', { hasText: '📚 读书' }).click();
    await page.locator('.thoughts-filter-chip', { hasText: '标签：📚 读书' }).waitFor();
    await expect.poll(() => cards().count()).toBe(1);
    await card('读书笔记').waitFor();
    await page.locator('.thought-side-tag', { hasText: '📚 读书' }).click();
    await page.locator('.thoughts-filter-chip').waitFor({ state: 'detached' });
    await expect.poll(() => cards().count()).toBe(2);
  });

  it('archives a thought, restores it from the drawer, then deletes it for good', async () => {
    await openCardMenu(card('没有标签的一条'), '归档');
    await confirmDialog().getByRole('button', { name: '归档' }).click();
    await page.getByText('已归档', { exact: true }).first().waitFor();
    await card('没有标签的一条').waitFor({ state: 'detached' });

    await page.locator('.thought-side-archive').click();
    const drawer = page.locator('.ant-drawer', { hasText: '已归档' });
    const archived = drawer.locator('.thought-card', { hasText: '没有标签的一条' });
    await archived.waitFor();
    await expectAccessible(page, 'the archive drawer');
    await openCardMenu(archived, '恢复');
    await confirmDialog().getByRole('button', { name: '恢复' }).click();
    await drawer.getByText('暂无已归档思考').waitFor();
    await card('没有标签的一条').waitFor();
    // the card is reachable again once the drawer has slid away
    await drawer.locator('.ant-drawer-close').click();

    await openCardMenu(card('没有标签的一条'), '归档');
    await confirmDialog().getByRole('button', { name: '归档' }).click();
    await card('没有标签的一条').waitFor({ state: 'detached' });
    await page.locator('.thought-side-archive').click();
    await archived.waitFor();
    await archived.click();
    await dialog('详情').getByRole('button', { name: '永久删除' }).waitFor();
    await expectAccessible(page, 'the detail view from the archive');
    await dialog('详情').getByRole('button', { name: '永久删除' }).click();
    await confirmDialog().getByRole('button', { name: '删除' }).click();
    await dialog('详情').waitFor({ state: 'hidden' });
    await drawer.getByText('暂无已归档思考').waitFor();
    expect(await storedThoughts(true)).toHaveLength(0);
    await drawer.locator('.ant-drawer-close').click();
  });

  it('shares a thought as a PNG at three times the card size', async () => {
    await openCardMenu(card('读书笔记'), '分享');
    const share = dialog('分享');
    await share.getByText('导出 360 × 640 px').waitFor();
    const download = share.getByRole('button', { name: '下载' });
    await expect.poll(() => download.isEnabled(), { timeout: 30_000 }).toBe(true);
    await expectAccessible(page, 'the share dialog');
    const cardBox = await page.getByTestId('share-card').boundingBox();
    expect(cardBox).toMatchObject({ width: 360, height: 640 });
    const [file] = await Promise.all([page.waitForEvent('download'), download.click()]);
    const now = new Date();
    const ymd = `${now.getFullYear()}${String(now.getMonth() + 1).padStart(2, '0')}${String(now.getDate()).padStart(2, '0')}`;
    expect(file.suggestedFilename()).toBe(`思考-${ymd}.png`);
    const png = readFileSync((await file.path())!);
    expect(png.subarray(1, 4).toString('ascii')).toBe('PNG');
    expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([1080, 1920]);
    await share.locator('.ant-modal-close').click();
  });

  it('shows a stored script and onerror image as harmless text without running them', async () => {
    const payload =
      '<p>看似无害</p><script>window.__thoughtPwned = "script"</script>' +
      '<img src="x" onerror="window.__thoughtPwned = \'img\'">' +
      '<p><a href="javascript:window.__thoughtPwned=\'link\'">点我</a></p>';
    await onService('POST', '/v1/thoughts', { bodyHtml: payload, tagIds: [] });
    await page.reload();
    await waitForList();
    await card('看似无害').click();
    const detail = dialog('详情');
    await detail.getByText('看似无害').waitFor();
    expect(await detail.locator('img, script').count()).toBe(0);
    expect(await detail.locator('a').getAttribute('href')).toBeNull();
    await detail.getByText('点我').click();
    await detail.locator('.ant-modal-footer').getByRole('button', { name: '关闭' }).click();

    await card('看似无害').hover();
    await card('看似无害').getByRole('button', { name: '编辑' }).click();
    const editor = dialog('编辑思考');
    await editor.getByText('看似无害').waitFor();
    expect(await editor.locator('img, script').count()).toBe(0);
    await editor.getByRole('button', { name: '取消' }).click();
    expect(
      await page.evaluate(() => (window as unknown as { __thoughtPwned?: string }).__thoughtPwned),
    ).toBeUndefined();
  });
  it('keeps the filter of a deleted tag as "未知" until its chip is closed', async () => {
    await page.locator('.thought-side-tag', { hasText: '📚 读书' }).click();
    await page.locator('.thoughts-filter-chip', { hasText: '标签：📚 读书' }).waitFor();
    await page.getByRole('button', { name: '设置' }).click();
    await dialog('设置').getByText('管理标签').click();
    const manager = dialog('管理标签');
    await manager.getByRole('button', { name: '删除' }).click();
    await confirmDialog().getByText('确定删除「📚 读书」？关联的思考将移除此标签。').waitFor();
    await confirmDialog().getByRole('button', { name: '删除' }).click();
    await page.getByText('标签已删除').waitFor();
    await manager.getByText('暂无标签').waitFor();
    await manager.getByRole('button', { name: '完成' }).click();
    await page.locator('.thoughts-filter-chip', { hasText: '标签：未知' }).waitFor();
    await page.locator('.thoughts-filter-chip .ant-tag-close-icon').click();
    await page.locator('.thoughts-filter-chip').waitFor({ state: 'detached' });
    await waitForList();
    await card('读书笔记').waitFor();
  });
});
