import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PREF_SHOW_QUADRANT_BADGE, writePrefFlag } from '../../lib/app/storage/prefs';
import type { TaskDto } from '../../lib/app/rules/taskRecord';
import type { FakeHandler } from '../../testing/fakeFetch';
import { renderSignedInApp } from '../../testing/renderApp';
import { localIso, taskDto } from '../../testing/taskFixtures';

// 2026-03-10 10:00 local time for every case
const NOW = new Date(2026, 2, 10, 10, 0);

afterEach(() => {
  vi.useRealTimers();
});

function openQuadrantScreen(tasks: TaskDto[], handlers: Record<string, FakeHandler> = {}) {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  return renderSignedInApp('/app/quadrant/', { 'GET /v1/tasks': () => ({ json: tasks }), ...handlers }).service;
}

const panel = (label: string) => screen.getByRole('region', { name: label });
const titlesIn = (label: string) => [...panel(label).querySelectorAll('.task-row-title')].map((el) => el.textContent);

const SAMPLE = [
  taskDto({ id: 'undated', title: '整理书架', quadrant: 'important_not_urgent', createdAt: '2026-03-01T00:00:00Z' }),
  taskDto({ id: 'tomorrow', title: '读论文', quadrant: 'important_not_urgent', dueAt: localIso(2026, 3, 11, 9) }),
  taskDto({ id: 'older', title: '学吉他', quadrant: 'important_not_urgent', createdAt: '2026-02-01T00:00:00Z' }),
  taskDto({ id: 'fire', title: '修线上故障', quadrant: 'important_urgent', dueAt: localIso(2026, 3, 10, 12) }),
  taskDto({ id: 'done', title: '已交的报告', quadrant: 'important_urgent', completed: true }),
  taskDto({ id: 'odd', title: '来历不明', quadrant: 'somewhere_else' }),
];

describe('the quadrant screen', { timeout: 60_000 }, () => {
  it('puts open tasks in their panels in due order, unknown quadrants under 不重要不紧急', async () => {
    openQuadrantScreen(SAMPLE);
    await screen.findByText('修线上故障');
    expect(screen.getByText('按重要性与紧急程度管理待办')).toBeTruthy();
    const panels = screen.getAllByRole('region').map((r) => r.getAttribute('aria-label'));
    expect(panels).toEqual(['重要紧急', '重要不紧急', '不重要但紧急', '不重要不紧急']);
    expect(titlesIn('重要紧急')).toEqual(['修线上故障']);
    expect(titlesIn('重要不紧急')).toEqual(['读论文', '学吉他', '整理书架']);
    expect(titlesIn('不重要但紧急')).toEqual([]);
    expect(within(panel('不重要但紧急')).getByText('暂无任务')).toBeTruthy();
    expect(titlesIn('不重要不紧急')).toEqual(['来历不明']);
    expect(screen.queryByText('已交的报告')).toBeNull();
  });

  it('never shows quadrant badges in its rows, whatever the preference says', async () => {
    writePrefFlag(PREF_SHOW_QUADRANT_BADGE, true);
    openQuadrantScreen(SAMPLE);
    await screen.findByText('修线上故障');
    expect(document.querySelectorAll('.task-row-quadrant')).toHaveLength(0);
  });

  it('shows four empty panels when the tasks fail to load', async () => {
    openQuadrantScreen([], { 'GET /v1/tasks': () => ({ status: 500 }) });
    await waitFor(() => expect(screen.getAllByText('暂无任务')).toHaveLength(4));
    expect(screen.queryByText('加载任务失败 (500)')).toBeNull();
  });

  it.each([
    ['the header button', /^(plus )?新建任务$/, 'not_important_not_urgent'],
    ['a panel button', '在「重要紧急」新建任务', 'important_urgent'],
  ])('creates a task from %s in its quadrant, due at the usual 20:00', async (_, button, quadrant) => {
    const service = openQuadrantScreen([], {
      'POST /v1/tasks': (request) => ({ json: taskDto({ id: 'new', ...JSON.parse(request.body!) }) }),
    });
    await screen.findAllByText('暂无任务');
    fireEvent.click(screen.getByRole('button', { name: button }));
    const dialog = await screen.findByRole('dialog');
    expect((within(dialog).getByLabelText('截止时间') as HTMLInputElement).value).toBe('2026-03-10 20:00');
    fireEvent.change(within(dialog).getByLabelText('标题'), { target: { value: '订机票' } });
    fireEvent.click(within(dialog).getByRole('button', { name: '保存' }));
    await waitFor(() => expect(service.to('POST /v1/tasks')).toHaveLength(1));
    expect(JSON.parse(service.to('POST /v1/tasks')[0].body!)).toMatchObject({
      title: '订机票',
      quadrant,
      dueAt: new Date(2026, 2, 10, 20).toISOString(),
    });
    const expectedPanel = quadrant === 'important_urgent' ? '重要紧急' : '不重要不紧急';
    await waitFor(() => expect(titlesIn(expectedPanel)).toEqual(['订机票']));
  });

  it('moves a task to another panel once the service has taken the edited quadrant', async () => {
    let release!: () => void;
    const answered = new Promise<void>((resolve) => (release = resolve));
    openQuadrantScreen([SAMPLE[3]], {
      'PATCH /v1/tasks/fire': async (request) => {
        await answered;
        return { json: { ...SAMPLE[3], ...JSON.parse(request.body!) } };
      },
    });
    fireEvent.click(await screen.findByText('修线上故障'));
    const dialog = await screen.findByRole('dialog');
    fireEvent.mouseDown(within(dialog).getByLabelText('四象限'));
    const option = await waitFor(() => {
      const found = document.querySelector('.ant-select-dropdown .ant-select-item-option[title="不重要但紧急"]');
      expect(found).not.toBeNull();
      return found!;
    });
    fireEvent.click(option);
    fireEvent.click(within(dialog).getByRole('button', { name: '保存' }));
    // nothing moves before the answer
    expect(titlesIn('重要紧急')).toEqual(['修线上故障']);
    await act(async () => release());
    await waitFor(() => expect(titlesIn('不重要但紧急')).toEqual(['修线上故障']));
    expect(titlesIn('重要紧急')).toEqual([]);
  });
});
