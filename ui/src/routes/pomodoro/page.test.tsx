import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { persistAuth } from '../../lib/app/storage/authSession';
import { saveStoredPomodoroSession } from '../../lib/app/storage/pomodoroStoredSession';
import { installFakeService, type FakeHandler } from '../../testing/fakeFetch';
import { renderApp } from '../../testing/renderApp';

type Globals = Record<string, unknown>;
const iso = (ms: number) => new Date(ms).toISOString();

function task(id: string, title: string, completed = false, dueAt: string | null = null) {
  return { id, title, dueAt, note: null, category: null, completed, createdAt: iso(0), updatedAt: iso(0) };
}

function signedInService(tasks: unknown[], extra: Record<string, FakeHandler> = {}) {
  persistAuth({
    accessToken: 'A',
    refreshToken: 'R',
    userEmail: 'a@example.com',
    userId: 7,
    hasPassword: true,
    userPhone: null,
  });
  return installFakeService({
    'GET /v1/auth/me': () => ({ json: { id: 7, email: 'a@example.com', phone: null, hasPassword: true } }),
    'GET /v1/users/me/nav-prefs': () => ({ json: null }),
    'GET /v1/tasks': () => ({ json: tasks }),
    'GET /v1/categories': () => ({ json: [] }),
    'GET /v1/pomodoro/sessions/running': () => ({ status: 204 }),
    'GET /v1/pomodoro/sessions/today': () => ({ json: { started: 3, completed: 2, focusMinutes: 50 } }),
    ...extra,
  });
}

function inHost() {
  (window as unknown as Globals).__TALLYWAY_HOST__ = {
    invoke: vi.fn(async () => null),
    listen: vi.fn(async () => () => {}),
  };
}

afterEach(() => {
  delete (window as unknown as Globals).__TALLYWAY_HOST__;
  document.documentElement.removeAttribute('data-pomodoro-focus');
});

const customField = () => screen.getByRole('spinbutton', { name: '自定义' }) as HTMLInputElement;

describe('the pomodoro screen', () => {
  it('sends a plain browser to the tasks screen', async () => {
    signedInService([]);
    const app = renderApp('/app/pomodoro/');
    await waitFor(() => expect(app.location()).toBe('/app/tasks/'));
  });

  it("shows the set-up page with presets and today's line", async () => {
    inHost();
    signedInService([]);
    renderApp('/app/pomodoro/');
    expect(await screen.findByText('开始 3 次 · 完成 2 次 · 专注 50 分钟')).toBeTruthy();
    expect(screen.getByText('25:00')).toBeTruthy();
    expect(screen.getByText('计划 25 分钟')).toBeTruthy();
    fireEvent.click(screen.getByText('45 分'));
    expect(screen.getByText('45:00')).toBeTruthy();
    expect(customField().value).toBe('45');
    expect(screen.getByRole('button', { name: '开始' })).toBeTruthy();
  });

  it.each([
    ['0', '1', '计划 1 分钟'],
    ['150', '120', '计划 120 分钟'],
    ['30.4', '30', '计划 30 分钟'],
    ['', '25', '计划 25 分钟'],
  ])('takes %j typed in the custom field as %s minutes', async (typed, shown, hint) => {
    inHost();
    signedInService([]);
    renderApp('/app/pomodoro/');
    await screen.findByText('计划 25 分钟');
    const field = customField();
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.blur(field);
    expect(await screen.findByText(hint)).toBeTruthy();
    await waitFor(() => expect(customField().value).toBe(shown));
  });

  it('links an open task through the picker, in Chinese title order, and unlinks it', async () => {
    inHost();
    // code-point order would put 写 (U+5199) before 安 (U+5B89); pinyin order puts an before xie
    signedInService([task('t1', '写周报'), task('t2', '安排会议'), task('t3', '已完成的事', true)]);
    renderApp('/app/pomodoro/');
    fireEvent.click(await screen.findByRole('button', { name: '选择' }));
    const dialog = await screen.findByRole('dialog', { name: '选择未完成任务' });
    const rows = () => [...dialog.querySelectorAll('.pomodoro-choice')].map((b) => b.textContent);
    await waitFor(() => expect(rows()).toEqual(['安排会议', '写周报']));
    fireEvent.click(within(dialog).getByText('安排会议'));
    expect(await screen.findByText('安排会议', { selector: '.pomodoro-setup-task-title' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '清除' }));
    expect(screen.getByText('选择未完成任务', { selector: '.pomodoro-setup-task-title' })).toBeTruthy();
  });

  it('says so when there is no open task to link', async () => {
    inHost();
    signedInService([task('t3', '已完成的事', true)]);
    renderApp('/app/pomodoro/');
    fireEvent.click(await screen.findByRole('button', { name: '选择' }));
    expect(await screen.findByText('暂无未完成任务')).toBeTruthy();
  });

  it('covers the window while running, marks the root, and lets go of both when the session ends', async () => {
    inHost();
    const now = Date.now();
    saveStoredPomodoroSession({ id: 'p1', startedAt: iso(now - 60_000), plannedDurationSec: 1500, taskId: 't1' });
    signedInService([task('t1', '写周报')], {
      'PATCH /v1/pomodoro/sessions/p1': () => ({ json: {} }),
    });
    renderApp('/app/pomodoro/');
    const overlay = await screen.findByRole('region', { name: '专注中' });
    expect(overlay.parentElement).toBe(document.body);
    await waitFor(() => expect(within(overlay).getByText('写周报')).toBeTruthy());
    expect(within(overlay).getByText('关联待办')).toBeTruthy();
    expect(within(overlay).getByRole('timer').getAttribute('aria-label')).toMatch(/^剩余 2[34]:\d\d$/);
    expect(document.documentElement.getAttribute('data-pomodoro-focus')).toBe('1');

    fireEvent.click(within(overlay).getByRole('button', { name: '提前完成' }));
    expect(await screen.findByText('本次专注已完成')).toBeTruthy();
    expect(screen.getByText('可开始下一轮')).toBeTruthy();
    expect(screen.getByText('00:00')).toBeTruthy();
    expect(screen.getByRole('button', { name: '再来一轮' })).toBeTruthy();
    expect(screen.queryByRole('region', { name: '专注中' })).toBeNull();
    expect(document.documentElement.hasAttribute('data-pomodoro-focus')).toBe(false);
  });

  it('shows no task card for a linked task that was completed since', async () => {
    inHost();
    saveStoredPomodoroSession({ id: 'p1', startedAt: iso(Date.now()), plannedDurationSec: 1500, taskId: 't1' });
    const service = signedInService([task('t1', '写周报', true)]);
    renderApp('/app/pomodoro/');
    const overlay = await screen.findByRole('region', { name: '专注中' });
    // give the answered task list time to reach the screen
    await waitFor(() => expect(service.to('GET /v1/tasks')).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(within(overlay).queryByText('关联待办')).toBeNull();
  });

  it('shows a failed start in red', async () => {
    inHost();
    signedInService([], { 'POST /v1/pomodoro/sessions': () => ({ status: 500 }) });
    renderApp('/app/pomodoro/');
    fireEvent.click(await screen.findByRole('button', { name: '开始' }));
    expect((await screen.findByRole('alert')).textContent).toBe('开始番茄钟失败 (500)');
  });
});
