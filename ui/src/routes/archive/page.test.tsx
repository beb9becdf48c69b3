import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { TaskDto } from '../../lib/app/rules/taskRecord';
import { deferred, type FakeAnswer, type FakeHandler, type RecordedRequest } from '../../testing/fakeFetch';
import { signInFakeService } from '../../testing/signedInService';
import { renderApp } from '../../testing/renderApp';
import { category, localIso, taskDto } from '../../testing/taskFixtures';

// 2024-06-10 10:00 local time (UTC+8 in this suite) for every case
const NOW = new Date(2024, 5, 10, 10, 0);
const COMPLETED = 'GET /v1/tasks/completed';

afterEach(() => {
  vi.useRealTimers();
});

const done = (id: string, fields: Partial<TaskDto> = {}) =>
  taskDto({ id, title: `完成的${id}`, completed: true, dueAt: localIso(2024, 6, 9, 18), note: '备注', ...fields });

/** The archive with `pages` answering the completed-task calls in turn; the store lists `storeTasks`. */
function openArchive(
  pages: ((request: RecordedRequest) => FakeAnswer | Promise<FakeAnswer>)[],
  handlers: Record<string, FakeHandler> = {},
  storeTasks?: TaskDto[],
) {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  const answers = [...pages];
  const service = signInFakeService({
    'GET /v1/users/me/nav-prefs': () => ({ json: { navOrder: null, hiddenKeys: [], updatedAt: null } }),
    'GET /v1/categories': () => ({ json: [category('c1', '工作'), category('c2', '学习')] }),
    'GET /v1/tasks': () => ({ json: storeTasks ?? [] }),
    [COMPLETED]: (request) => (answers.shift() ?? (() => ({ json: { items: [], nextCursor: null } })))(request),
    ...handlers,
  });
  const app = renderApp('/app/archive/');
  const queries = () =>
    service.requests
      .filter((r) => r.method === 'GET' && r.path.startsWith('/v1/tasks/completed?'))
      .map((r) => r.path.split('?')[1]);
  return { app, service, queries };
}

const page =
  (items: TaskDto[], nextCursor: string | null = null) =>
  () => ({ json: { items, nextCursor } });
const shownTitles = () => [...document.querySelectorAll('.archive-list .task-row-title')].map((e) => e.textContent);

/** Picks an option of the labelled drop-down. */
async function choose(label: string, option: string) {
  fireEvent.mouseDown(screen.getByLabelText(label));
  const dropdown = await waitFor(() => {
    const open = [...document.querySelectorAll<HTMLElement>('.ant-select-dropdown')].filter(
      (d) => !d.className.includes('ant-select-dropdown-hidden'),
    );
    expect(open.length).toBeGreaterThan(0);
    return open[open.length - 1];
  });
  fireEvent.click(within(dropdown).getByTitle(option));
}

/** Clicks "加载更多" once its previous load has finished (the spinner leaves the button's name last). */
async function loadMore() {
  const button = await waitFor(() => {
    const found = screen.getByRole('button', { name: /加载更多/ });
    expect(found.className).not.toContain('ant-btn-loading');
    return found;
  });
  fireEvent.click(button);
}

const BASE = 'limit=20&dateField=completed&datePreset=all&tzOffsetMinutes=480';

describe('the archive screen', { timeout: 60_000 }, () => {
  it('asks for the first page with the default filter and lists completed tasks without notes', async () => {
    const { queries } = openArchive([page([done('a'), done('b', { category: '工作' })])]);
    await screen.findByText('完成的a');
    expect(queries()).toEqual([BASE]);
    expect(shownTitles()).toEqual(['完成的a', '完成的b']);
    const title = screen.getByText('完成的a');
    expect(title.className).toContain('task-row-title-done');
    // a completed task is never shown as overdue, and the row opens no editor
    expect(title.className).not.toContain('task-row-overdue');
    expect(screen.queryByText('备注')).toBeNull();
    expect(screen.queryByRole('button', { name: /完成的a/ })).toBeNull();
    expect(screen.getAllByRole('checkbox', { name: '标记未完成' })).toHaveLength(2);
    expect(screen.queryByRole('button', { name: '加载更多' })).toBeNull();
  });

  it('says so when nothing is completed, and shows a failed load in red', async () => {
    openArchive([page([]), () => ({ status: 500, json: { error: '服务出错了' } })]);
    expect(await screen.findByText('暂无已完成任务')).toBeTruthy();
    await choose('日期', '今天');
    expect((await screen.findByRole('alert')).textContent).toBe('服务出错了');
  });

  it.each<[string, () => Promise<void>, string]>([
    [
      'the due date field',
      () => choose('完成/截止', '截止日'),
      'limit=20&dateField=due&datePreset=all&tzOffsetMinutes=480',
    ],
    ['a preset', () => choose('日期', '本周'), 'limit=20&dateField=completed&datePreset=this_week&tzOffsetMinutes=480'],
    [
      'the custom preset, which starts on today',
      () => choose('日期', '自定义'),
      'limit=20&dateField=completed&datePreset=custom&tzOffsetMinutes=480&date=2024-06-10',
    ],
    ['tasks without category', () => choose('标签', '未分类'), `${BASE}&category=__uncategorized__`],
    ['one category', () => choose('标签', '学习'), `${BASE}&category=%E5%AD%A6%E4%B9%A0`],
  ])('loads the first page again for %s', async (_, change, expected) => {
    const { queries } = openArchive([page([done('a')])]);
    await screen.findByText('完成的a');
    await change();
    await waitFor(() => expect(queries()).toEqual([BASE, expected]));
  });

  it('keeps or clears the custom date as the preset and the picker change', async () => {
    const { queries } = openArchive([]);
    await screen.findByText('暂无已完成任务');
    await choose('日期', '自定义');
    const picker = await screen.findByLabelText('自定义日期');
    fireEvent.mouseDown(picker);
    fireEvent.click(picker);
    const day = await waitFor(() => {
      const cell = document.querySelector<HTMLElement>('td[title="2024-06-03"] .ant-picker-cell-inner');
      expect(cell).not.toBeNull();
      return cell!;
    });
    fireEvent.click(day);
    await waitFor(() => expect(queries().at(-1)).toContain('datePreset=custom&tzOffsetMinutes=480&date=2024-06-03'));
    await choose('日期', '本月');
    await choose('日期', '自定义');
    await waitFor(() =>
      expect(queries().at(-1)).toBe(
        'limit=20&dateField=completed&datePreset=custom&tzOffsetMinutes=480&date=2024-06-10',
      ),
    );
    fireEvent.click(document.querySelector('.ant-picker-clear')!);
    await waitFor(() =>
      expect(queries().at(-1)).toBe('limit=20&dateField=completed&datePreset=custom&tzOffsetMinutes=480'),
    );
  });

  it('appends the next page with the previous cursor until there is none; a failed page keeps the button', async () => {
    const { queries } = openArchive([
      page([done('a')], 'c1'),
      () => ({ status: 503, json: { error: '稍后再试' } }),
      page([done('b')], 'c2'),
      page([done('c')]),
    ]);
    await screen.findByText('完成的a');
    await loadMore();
    expect((await screen.findByRole('alert')).textContent).toBe('稍后再试');
    await loadMore();
    await screen.findByText('完成的b');
    await loadMore();
    await screen.findByText('完成的c');
    expect(shownTitles()).toEqual(['完成的a', '完成的b', '完成的c']);
    expect(queries()).toEqual([BASE, `${BASE}&cursor=c1`, `${BASE}&cursor=c1`, `${BASE}&cursor=c2`]);
    expect(screen.queryByRole('button', { name: '加载更多' })).toBeNull();
  });

  it('shows the list of the newest filter even when an older answer arrives last', async () => {
    const slow = deferred<FakeAnswer>();
    openArchive([() => slow.promise, page([done('new')])]);
    await screen.findByText('加载中…');
    await choose('标签', '工作');
    await screen.findByText('完成的new');
    await act(async () => slow.resolve({ json: { items: [done('old')], nextCursor: 'x' } }));
    expect(shownTitles()).toEqual(['完成的new']);
    expect(screen.queryByRole('button', { name: '加载更多' })).toBeNull();
  });

  it('reopens a task through the store: the row leaves; a failed reopen leaves it in place', async () => {
    const { service } = openArchive(
      [page([done('a'), done('b')])],
      {
        'PATCH /v1/tasks/a': () => ({ json: { ...done('a'), completed: false } }),
        'PATCH /v1/tasks/b': () => ({ status: 500, json: { error: '不行' } }),
      },
      [done('a'), done('b')],
    );
    await screen.findByText('完成的a');
    const rowOf = (title: string) => screen.getByText(title).closest('.task-row') as HTMLElement;
    fireEvent.click(within(rowOf('完成的b')).getByRole('checkbox'));
    await waitFor(() => expect(service.to('PATCH /v1/tasks/b')).toHaveLength(1));
    fireEvent.click(within(rowOf('完成的a')).getByRole('checkbox'));
    await waitFor(() => expect(shownTitles()).toEqual(['完成的b']));
    expect(service.to('PATCH /v1/tasks/a')[0].body).toBe('{"completed":false}');
  });

  it('reopens a task the store does not list (older history) without reloading the list', async () => {
    const { service } = openArchive([page([done('a')])], {
      'PATCH /v1/tasks/a': () => ({ json: { ...done('a'), completed: false } }),
    });
    await screen.findByText('完成的a');
    fireEvent.click(screen.getByRole('checkbox', { name: '标记未完成' }));
    await waitFor(() => expect(shownTitles()).toEqual([]));
    expect(service.to('GET /v1/tasks')).toHaveLength(1);
    expect(service.to('PATCH /v1/tasks/a')[0].body).toBe('{"completed":false}');
  });

  it('drops a deleted task from the list', async () => {
    const { service } = openArchive([page([done('a'), done('b')])], { 'DELETE /v1/tasks/a': () => ({ status: 204 }) });
    await screen.findByText('完成的a');
    fireEvent.click(
      within(screen.getByText('完成的a').closest('.task-row') as HTMLElement).getByRole('button', { name: '删除' }),
    );
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: '删除' }));
    await waitFor(() => expect(shownTitles()).toEqual(['完成的b']));
    expect(service.to('DELETE /v1/tasks/a')).toHaveLength(1);
  });
});
