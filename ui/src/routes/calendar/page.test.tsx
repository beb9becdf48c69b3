import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { TaskDto } from '../../lib/app/rules/taskRecord';
import type { FakeHandler } from '../../testing/fakeFetch';
import { renderSignedInApp } from '../../testing/renderApp';
import { localIso, taskDto } from '../../testing/taskFixtures';

// Tuesday 2026-03-10 10:00 local time for every case; March 2026 starts on a Sunday
const NOW = new Date(2026, 2, 10, 10, 0);

afterEach(() => {
  vi.useRealTimers();
});

function openCalendarScreen(tasks: TaskDto[], handlers: Record<string, FakeHandler> = {}) {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  return renderSignedInApp('/app/calendar/', { 'GET /v1/tasks': () => ({ json: tasks }), ...handlers }).service;
}

const day = (label: string) => screen.getByRole('button', { name: label });
/** The cell under a day's button, with what it shows. */
const cellOf = (label: string) => day(label).parentElement!;
const monthTitle = () => document.querySelector('.calendar-month-title')?.textContent;
const heading = () => screen.getByRole('heading', { level: 2 }).textContent;
const listedTitles = () =>
  [...document.querySelectorAll('.calendar-day-list .task-row-title')].map((el) => el.textContent);

const SAMPLE = [
  taskDto({ id: 'late', title: '夜跑', dueAt: localIso(2026, 3, 8, 23, 30) }),
  taskDto({ id: 'early', title: '早读', dueAt: localIso(2026, 3, 8, 7, 0) }),
  taskDto({ id: 'done', title: '已交作业', dueAt: localIso(2026, 3, 12, 9), completed: true }),
  taskDto({ id: 'undated', title: '随便想想' }),
];

describe('the calendar screen', { timeout: 60_000 }, () => {
  it('shows this month from Sunday with today selected, its lunar days and the days with open tasks', async () => {
    openCalendarScreen(SAMPLE);
    const today = await screen.findByRole('button', { name: '3月10日，今天' });
    expect(monthTitle()).toBe('2026年3月');
    expect([...document.querySelectorAll('.calendar-weekday')].map((el) => el.textContent)).toEqual([
      '日',
      '一',
      '二',
      '三',
      '四',
      '五',
      '六',
    ]);
    expect(document.querySelectorAll('.calendar-cell-empty')).toHaveLength(4);
    // today selected: the today colour on the number, the selection background on the cell
    expect(today.getAttribute('aria-pressed')).toBe('true');
    expect(today.parentElement!.className).toContain('calendar-day-today');
    expect(today.parentElement!.className).toContain('calendar-day-selected');
    expect(heading()).toBe('3月10日星期二');
    expect(screen.getByText('当天暂无待办')).toBeTruthy();
    expect(within(cellOf('3月3日')).getByText('元宵')).toBeTruthy();
    expect(within(cellOf('3月19日')).getByText('初一').className).toContain('calendar-day-note-strong');
    const dotted = [...document.querySelectorAll('.calendar-day-dot-on')].map((dot) =>
      dot.parentElement!.querySelector('button')!.getAttribute('aria-label'),
    );
    expect(dotted).toEqual(['3月8日']);
  });

  it('lists the open tasks of a picked day in due order', async () => {
    openCalendarScreen(SAMPLE);
    fireEvent.click(await screen.findByRole('button', { name: '3月8日' }));
    expect(heading()).toBe('3月8日星期日');
    expect(day('3月8日').getAttribute('aria-pressed')).toBe('true');
    expect(cellOf('3月10日，今天').className).not.toContain('calendar-day-selected');
    expect(listedTitles()).toEqual(['早读', '夜跑']);
    expect(document.querySelectorAll('.calendar-day-list .task-row-quadrant')).toHaveLength(0);
    fireEvent.click(day('3月12日'));
    expect(screen.getByText('当天暂无待办')).toBeTruthy();
  });

  it('pages through months without changing the selection', async () => {
    openCalendarScreen([]);
    await screen.findByRole('button', { name: '3月10日，今天' });
    fireEvent.click(screen.getByRole('button', { name: '上个月' }));
    expect(monthTitle()).toBe('2026年2月');
    expect(within(cellOf('2月17日')).getByText('春节')).toBeTruthy();
    expect(within(cellOf('2月16日')).getByText('休')).toBeTruthy();
    expect(heading()).toBe('3月10日星期二');
    for (let i = 0; i < 11; i++) fireEvent.click(screen.getByRole('button', { name: '下个月' }));
    expect(monthTitle()).toBe('2027年1月');
    // another year: the numbers alone
    expect(cellOf('1月1日').querySelector('.calendar-day-note')!.textContent).toBe('');
  });

  it('moves the selection with the arrow keys, into the next month when it runs over', async () => {
    openCalendarScreen([]);
    fireEvent.click(await screen.findByRole('button', { name: '3月31日' }));
    fireEvent.keyDown(day('3月31日'), { key: 'ArrowRight' });
    expect(monthTitle()).toBe('2026年4月');
    expect(heading()).toBe('4月1日星期三');
    await waitFor(() => expect(document.activeElement).toBe(day('4月1日')));
    fireEvent.keyDown(day('4月1日'), { key: 'ArrowUp' });
    expect(heading()).toBe('3月25日星期三');
    expect(day('3月25日').tabIndex).toBe(0);
  });

  it('proposes the selected day at 09:00 for a new task, and shows it there once saved', async () => {
    const service = openCalendarScreen([], {
      'POST /v1/tasks': (request) => ({ json: taskDto({ id: 'new', ...JSON.parse(request.body!) }) }),
    });
    fireEvent.click(await screen.findByRole('button', { name: '3月20日' }));
    fireEvent.click(screen.getByRole('button', { name: /^(plus )?新建任务$/ }));
    const dialog = await screen.findByRole('dialog');
    expect((within(dialog).getByLabelText('截止时间') as HTMLInputElement).value).toBe('2026-03-20 09:00');
    fireEvent.change(within(dialog).getByLabelText('标题'), { target: { value: '交水电费' } });
    fireEvent.click(within(dialog).getByRole('button', { name: '保存' }));
    await waitFor(() => expect(listedTitles()).toEqual(['交水电费']));
    expect(JSON.parse(service.to('POST /v1/tasks')[0].body!).dueAt).toBe(new Date(2026, 2, 20, 9).toISOString());
    expect(cellOf('3月20日').querySelector('.calendar-day-dot-on')).not.toBeNull();
  });
});
