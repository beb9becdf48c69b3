// The assistant screen in chromium against the local service's rule-based assistant: a sentence creates a
// task that the tasks screen then lists, and another completes one, both without reloading the page.
import type { Locator } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { expectAccessible } from './harness/accessibility';
import { page, app, onService, setUpSignedInBrowser } from './harness/signedInBrowser';

setUpSignedInBrowser('assistant');

/** Through the sidebar, so the stores (and the conversation) stay as they are. */
async function openFromSidebar(label: string) {
  await page.locator('aside.app-sidebar .app-nav-item', { hasText: label }).click();
}

const taskRow = (title: string): Locator =>
  page.locator('.task-row', { has: page.locator('.task-row-title', { hasText: title }) });

async function say(text: string): Promise<Locator> {
  const input = page.getByLabel('消息');
  await input.fill(text);
  await input.press('Enter');
  await page.locator('.assistant-bubble-waiting').waitFor({ state: 'detached' });
  return page.locator('.assistant-bubble-assistant').last();
}

describe('the assistant in the browser', () => {
  it('shows the examples, then creates a task that the tasks screen lists', async () => {
    await openFromSidebar('AI 助手');
    await page.getByRole('heading', { name: 'AI 助手' }).waitFor();
    await page.getByText('「明天下午 3 点开会」').waitFor();
    await expect.poll(() => page.getByRole('button', { name: '发送' }).isDisabled()).toBe(true);
    await expectAccessible(page, 'the empty assistant screen');

    const reply = await say('明天下午 3 点开会');
    expect(await reply.textContent()).toContain('已创建任务「开会」');
    expect(await page.locator('.assistant-bubble-user').allTextContents()).toEqual(['明天下午 3 点开会']);
    expect(await page.getByLabel('消息').inputValue()).toBe('');
    await expectAccessible(page, 'the assistant screen with a conversation');

    await openFromSidebar('任务');
    await taskRow('开会').waitFor();
    await expectAccessible(page, 'the tasks screen with the created task');
    const stored = (await onService('GET', '/v1/tasks')) as Array<{ title: string; dueAt: string | null }>;
    const due = new Date(stored.find((t) => t.title === '开会')!.dueAt!);
    expect(due.getHours()).toBe(15);
  });

  it('keeps the conversation across screens and completes a task it names', async () => {
    await onService('POST', '/v1/tasks', { title: '买牛奶', dueAt: null, note: '', category: '', completed: false });
    await page.goto(`${app}/app/tasks/`);
    await taskRow('买牛奶').waitFor();

    await openFromSidebar('AI 助手');
    // the page load started a new, empty conversation
    await page.getByText('「把买牛奶标记为完成」').waitFor();
    const reply = await say('把买牛奶标记为完成');
    expect(await reply.textContent()).toBe('已完成「买牛奶」。');

    await openFromSidebar('任务');
    await page.locator('.tasks-header').waitFor();
    await taskRow('买牛奶').waitFor({ state: 'detached' });
    await openFromSidebar('AI 助手');
    expect(await page.locator('.assistant-bubble').allTextContents()).toEqual([
      '把买牛奶标记为完成',
      '已完成「买牛奶」。',
    ]);
  });

  it('answers the overdue question with the overdue tasks', async () => {
    const yesterday = new Date(Date.now() - 86_400_000).toISOString();
    await onService('POST', '/v1/tasks', {
      title: '交水费',
      dueAt: yesterday,
      note: '',
      category: '',
      completed: false,
    });
    const reply = await say('我有哪些逾期的任务？');
    expect(await reply.textContent()).toContain('交水费');
    await page.getByRole('button', { name: '清空对话' }).click();
    await page.getByText('试试说：').waitFor();
  });
});
