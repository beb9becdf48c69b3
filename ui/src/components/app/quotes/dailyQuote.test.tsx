import { fireEvent, screen, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { localYmd } from '../../../lib/app/rules/taskRules';
import type { FakeAnswer } from '../../../testing/fakeFetch';
import { signInFakeService } from '../../../testing/signedInService';
import { renderApp } from '../../../testing/renderApp';

const QUOTE = { id: 3, text: '知行合一', author: '王阳明', source: null, type: 'classical', origin: 'library' };

function openTasks(today: FakeAnswer, prefs: Record<string, string> = {}) {
  for (const [key, value] of Object.entries(prefs)) localStorage.setItem(key, value);
  const service = signInFakeService({
    'GET /v1/users/me/nav-prefs': () => ({ json: null }),
    'GET /v1/tasks': () => ({ json: [] }),
    'GET /v1/categories': () => ({ json: [] }),
    'GET /v1/users/me/mottos': () => ({ json: { items: [], priorityEnabled: false } }),
    'GET /v1/quotes/today': () => today,
    'GET /v1/quotes/random': () => ({ status: 204 }),
  });
  renderApp('/app/tasks/');
  return service;
}

const quoteCalls = (service: ReturnType<typeof openTasks>) =>
  service.requests.filter((r) => r.path.startsWith('/v1/quotes/')).length;

describe('the daily quote on the tasks screen', { timeout: 60_000 }, () => {
  it.each<[string, Record<string, string>]>([
    ['switched off', { 'prefs:dailyQuoteEnabled': '0' }],
    ['already closed today', { [`app_quote_ack_${localYmd(new Date())}`]: 'x' }],
  ])('stays away when %s, while the button still shows the quote', async (_, prefs) => {
    const service = openTasks({ json: QUOTE }, prefs);
    const button = await screen.findByRole('button', { name: '每日一句' }, { timeout: 20_000 });
    await screen.findByText('暂无待办任务');
    expect(quoteCalls(service)).toBe(0);
    fireEvent.click(button);
    expect(await screen.findByText('知行合一')).toBeTruthy();
    expect((screen.getByRole('button', { name: '换一句' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: '共勉' }));
    expect(service.requests.some((r) => r.path === '/v1/quotes/today/ack')).toBe(false);
  });

  it.each<[string, FakeAnswer, string]>([
    ['no quote today', { status: 204 }, '今天还没有可用的名句，请稍后再试。'],
    ['a failure', { status: 500 }, '无法获取每日一句，请检查网络后重试。'],
  ])("tells the button's user about %s in red, while the prompt stays silent", async (_, today, text) => {
    const service = openTasks(today);
    await screen.findByText('暂无待办任务', undefined, { timeout: 20_000 });
    await waitFor(() => expect(quoteCalls(service)).toBe(1));
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '每日一句' }));
    expect((await screen.findByRole('alert')).textContent).toBe(text);
  });
});
