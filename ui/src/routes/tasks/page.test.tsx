import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PREF_SHOW_QUADRANT_BADGE, writePrefFlag } from '../../lib/app/storage/prefs';
import type { TaskDto } from '../../lib/app/rules/taskRecord';
import { type FakeHandler } from '../../testing/fakeFetch';
import { renderApp } from '../../testing/renderApp';
import { category, localIso, taskDto } from '../../testing/taskFixtures';
import { signInFakeService } from '../../testing/signedInService';

// 2024-06-10 10:00 local time for every case
const NOW = new Date(2024, 5, 10, 10, 0);

afterEach(() => {
  vi.useRealTimers();
});

function openTasksScreen(tasks: TaskDto[], handlers: Record<string, FakeHandler> = {}) {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  const service = signInFakeService({
    'GET /v1/users/me/nav-prefs': () => ({ json: { navOrder: null, hiddenKeys: [], updatedAt: null } }),
    'GET /v1/categories': () => ({ json: [category('c1', '工作', '#FA5151'), category('c2', '学习')] }),
    'GET /v1/tasks': () => ({ json: tasks }),
    ...handlers,
  });
  renderApp('/app/tasks/');
  return service;
}

const section = (caption: string) => screen.getByRole('region', { name: caption });
const titlesIn = (caption: string) =>
  within(section(caption))
    .queryAllByRole('button', { name: /./ })
    .map((b) => b.querySelector('.task-row-title')?.textContent)
    .filter(Boolean);

const SAMPLE = [
  taskDto({ id: 'late', title: '交房租', dueAt: localIso(2024, 6, 9, 18) }),
  taskDto({ id: 'morning', title: '晨会', dueAt: localIso(2024, 6, 10, 8), category: '工作' }),
  taskDto({ id: 'tomorrow', title: '买菜', dueAt: localIso(2024, 6, 11, 9), category: '学习' }),
  taskDto({ id: 'later', title: '体检', dueAt: localIso(2024, 6, 20, 9) }),
  taskDto({ id: 'free', title: '读书', note: '第三章' }),
  taskDto({ id: 'done', title: '已完成的事', dueAt: localIso(2024, 6, 10, 9), completed: true }),
];

describe('the tasks screen', { timeout: 60_000 }, () => {
  it('lists open tasks in due groups; a task due earlier today stays in today but shows as overdue', async () => {
    openTasksScreen(SAMPLE);
    await screen.findByText('晨会');
    expect(titlesIn('已逾期')).toEqual(['交房租']);
    expect(titlesIn('今天')).toEqual(['晨会']);
    expect(titlesIn('明天')).toEqual(['买菜']);
    expect(titlesIn('以后')).toEqual(['体检']);
    expect(titlesIn('无截止日期')).toEqual(['读书']);
    expect(screen.queryByText('已完成的事')).toBeNull();
    const morning = screen.getByText('晨会');
    expect(morning.className).toContain('task-row-overdue');
    expect(within(section('今天')).getByText('今天 08:00').className).toContain('task-row-overdue');
    expect(screen.getByText('第三章')).toBeTruthy();
  });

  it('filters by a category chip, and says so when that category has nothing left for today', async () => {
    openTasksScreen(SAMPLE, {
      'POST /v1/tasks/morning/complete': () => ({ json: { task: { ...SAMPLE[1], completed: true }, nextTask: null } }),
    });
    await screen.findByText('晨会');
    fireEvent.click(screen.getByRole('button', { name: '工作', pressed: false }));
    expect(screen.queryByText('交房租')).toBeNull();
    fireEvent.click(screen.getByRole('checkbox', { name: '标记完成' }));
    expect(await screen.findByText('「工作」今天没有待办')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '全部' }));
    expect(screen.getByText('交房租')).toBeTruthy();
    expect(screen.getByText('今天暂无待办，给自己留点空闲也不错')).toBeTruthy();
  });

  it('offers to create the first task when there are none', async () => {
    openTasksScreen([]);
    fireEvent.click(await screen.findByRole('button', { name: /创建第一个任务/ }));
    expect(await screen.findByText('新建任务', { selector: '.ant-modal-title' })).toBeTruthy();
  });

  it('shows only the today box when every task is completed', async () => {
    openTasksScreen([SAMPLE[5]]);
    expect(await screen.findByText('今天暂无待办，给自己留点空闲也不错')).toBeTruthy();
    expect(screen.queryByText('暂无待办任务')).toBeNull();
  });

  it('replaces the lists with the error and a retry that reloads', async () => {
    let fail = true;
    openTasksScreen([], { 'GET /v1/tasks': () => (fail ? { status: 500 } : { json: SAMPLE }) });
    expect(await screen.findByText('加载任务失败 (500)')).toBeTruthy();
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: '重试' }));
    expect(await screen.findByText('晨会')).toBeTruthy();
  });

  it('shows quadrant labels once the preference is switched on elsewhere', async () => {
    openTasksScreen([taskDto({ id: 'q', title: '冲刺', quadrant: 'important_urgent' })]);
    await screen.findByText('冲刺');
    expect(screen.queryByText('重要紧急')).toBeNull();
    act(() => writePrefFlag(PREF_SHOW_QUADRANT_BADGE, true));
    expect(screen.getByText('重要紧急')).toBeTruthy();
  });
});

describe('deleting from the tasks screen', { timeout: 60_000 }, () => {
  const SERIES = taskDto({ id: 'r1', title: '晨跑', dueAt: localIso(2024, 6, 10, 7), seriesId: 's1' });

  it('deletes one occurrence of a repeating task, then reloads the list', async () => {
    let tasks = [SERIES];
    const service = openTasksScreen([], {
      'GET /v1/tasks': () => ({ json: tasks }),
      'DELETE /v1/tasks/r1': () => {
        tasks = [taskDto({ id: 'r2', title: '晨跑', dueAt: localIso(2024, 6, 11, 7), seriesId: 's1' })];
        return { status: 204 };
      },
    });
    await screen.findByText('晨跑');
    fireEvent.click(screen.getByRole('button', { name: '删除' }));
    expect(await screen.findByText('取消重复待办')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '仅取消这一次' }));
    await waitFor(() => expect(titlesIn('明天')).toEqual(['晨跑']));
    expect(service.to('DELETE /v1/tasks/r1')[0].body).toBe('{"scope":"occurrence"}');
    expect(service.to('GET /v1/tasks')).toHaveLength(2);
  });

  it('keeps the dialog open on failure, shows the banner for four seconds and reloads', async () => {
    const service = openTasksScreen([taskDto({ id: 'p', title: '写周报' })], {
      'DELETE /v1/tasks/p': () => ({ status: 500, json: { error: '服务器开小差了' } }),
    });
    await screen.findByText('写周报');
    fireEvent.click(screen.getByRole('button', { name: '删除' }));
    expect(await screen.findByText('确定删除「写周报」？')).toBeTruthy();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: '删除' }));
    const banner = await screen.findByText('服务器开小差了');
    expect(banner.className).toContain('task-delete-banner');
    await waitFor(() => expect(service.to('GET /v1/tasks')).toHaveLength(2));
    expect(screen.getByText('确定删除「写周报」？')).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(4000));
    expect(screen.queryByText('服务器开小差了')).toBeNull();
  });
});
