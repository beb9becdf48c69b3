import { describe, expect, it } from 'vitest';
import { localIso, task } from '../../../testing/taskFixtures';
import {
  compareTasksByDue,
  formatDueLabel,
  groupOpenTasksByDue,
  isTaskOverdue,
  localYmd,
  openTaskDueDays,
  openTasksDueOn,
  sortTasksByDue,
} from './taskRules';

// Cases use local wall-clock times; the suite runs under two zones (UTC+8 and US Pacific with its clock changes).
const NOW = new Date(2024, 5, 10, 10, 0); // 2024-06-10 10:00 local

describe('localYmd', () => {
  it.each([
    [new Date(2024, 0, 5, 0, 0), '2024-01-05'],
    [new Date(2024, 11, 31, 23, 59, 59, 999), '2024-12-31'],
  ])('%s → %s', (date, expected) => {
    expect(localYmd(date)).toBe(expected);
  });
});

describe('compareTasksByDue and sortTasksByDue', () => {
  const ids = (list: ReturnType<typeof task>[]) => [...list].sort(compareTasksByDue).map((t) => t.id);

  it.each([
    [
      'earlier due first, then tasks without due date',
      [
        task({ id: 'n', createdAt: '2024-01-01' }),
        task({ id: 'late', dueAt: localIso(2024, 6, 12) }),
        task({ id: 'early', dueAt: localIso(2024, 6, 11) }),
      ],
      ['early', 'late', 'n'],
    ],
    [
      'equal due instants by id',
      [task({ id: 'b', dueAt: localIso(2024, 6, 11, 9) }), task({ id: 'a', dueAt: localIso(2024, 6, 11, 9) })],
      ['a', 'b'],
    ],
    [
      'no due date by createdAt, oldest first',
      [task({ id: 'a', createdAt: '2024-03-02T00:00:00Z' }), task({ id: 'b', createdAt: '2024-03-01T00:00:00Z' })],
      ['b', 'a'],
    ],
    [
      'an unparsable dueAt counts as no due date',
      [
        task({ id: 'bad', dueAt: 'not a date', createdAt: '2023-01-01' }),
        task({ id: 'due', dueAt: localIso(2030, 1, 1) }),
      ],
      ['due', 'bad'],
    ],
  ])('%s', (_, list, expected) => {
    expect(ids(list)).toEqual(expected);
    expect(sortTasksByDue(list).map((t) => t.id)).toEqual(expected);
  });
});

describe('isTaskOverdue', () => {
  it.each([
    ['open, due a millisecond ago', { dueAt: new Date(NOW.getTime() - 1).toISOString() }, true],
    ['open, due exactly now', { dueAt: NOW.toISOString() }, false],
    ['completed, due long ago', { dueAt: localIso(2020, 1, 1), completed: true }, false],
    ['no due date', { dueAt: null }, false],
    ['unparsable due date', { dueAt: 'soon' }, false],
  ])('%s → %s', (_, fields, expected) => {
    expect(isTaskOverdue(task({ id: 'x', ...fields }), NOW)).toBe(expected);
  });
});

describe('groupOpenTasksByDue', () => {
  const groupOf = (dueAt: string | null, now = NOW, completed = false) => {
    const groups = groupOpenTasksByDue([task({ id: 'x', dueAt, completed })], now);
    return Object.entries(groups).find(([, list]) => list.length > 0)?.[0] ?? 'none';
  };

  it.each([
    ['yesterday 23:59:59.999', localIso(2024, 6, 9, 23, 59, 59, 999), 'overdue'],
    ['today 00:00', localIso(2024, 6, 10, 0, 0), 'today'],
    ['today 08:00, earlier than now (still today)', localIso(2024, 6, 10, 8, 0), 'today'],
    ['today 23:59:59.999', localIso(2024, 6, 10, 23, 59, 59, 999), 'today'],
    ['tomorrow 00:00', localIso(2024, 6, 11, 0, 0), 'tomorrow'],
    ['tomorrow 23:59:59.999', localIso(2024, 6, 11, 23, 59, 59, 999), 'tomorrow'],
    ['the day after tomorrow 00:00', localIso(2024, 6, 12, 0, 0), 'upcoming'],
    ['no due date', null, 'nodate'],
    ['unparsable due date', '2024-13-45T99:00', 'nodate'],
  ])('%s → %s', (_, dueAt, expected) => {
    expect(groupOf(dueAt)).toBe(expected);
  });

  it('leaves completed tasks out', () => {
    expect(groupOf(localIso(2024, 6, 10, 12), NOW, true)).toBe('none');
  });

  // 2024-03-10 is 23 hours long on the US Pacific clock; 24 hours after its midnight is already tomorrow 01:00
  it.each([
    ['tomorrow 00:30 is tomorrow', localIso(2024, 3, 11, 0, 30), 'tomorrow'],
    ['today 23:30 is today', localIso(2024, 3, 10, 23, 30), 'today'],
    ['the day after tomorrow 00:30 is later', localIso(2024, 3, 12, 0, 30), 'upcoming'],
  ])('on a day with a clock change, %s', (_, dueAt, expected) => {
    expect(groupOf(dueAt, new Date(2024, 2, 10, 12, 0))).toBe(expected);
  });

  it('sorts each group by due instant', () => {
    const groups = groupOpenTasksByDue(
      [
        task({ id: 'c', dueAt: localIso(2024, 6, 10, 18) }),
        task({ id: 'a', dueAt: localIso(2024, 6, 10, 9) }),
        task({ id: 'b', dueAt: localIso(2024, 6, 10, 9) }),
      ],
      NOW,
    );
    expect(groups.today.map((t) => t.id)).toEqual(['a', 'b', 'c']);
  });
});

describe('openTasksDueOn', () => {
  it('keeps the open tasks due within that local day, in due order', () => {
    const list = [
      task({ id: 'before', dueAt: localIso(2024, 6, 9, 23, 59, 59, 999) }),
      task({ id: 'last', dueAt: localIso(2024, 6, 10, 23, 59, 59, 999) }),
      task({ id: 'first', dueAt: localIso(2024, 6, 10, 0, 0) }),
      task({ id: 'done', dueAt: localIso(2024, 6, 10, 12), completed: true }),
      task({ id: 'after', dueAt: localIso(2024, 6, 11, 0, 0) }),
      task({ id: 'none' }),
    ];
    expect(openTasksDueOn(list, new Date(2024, 5, 10, 15)).map((t) => t.id)).toEqual(['first', 'last']);
  });
});

describe('formatDueLabel', () => {
  it.each([
    ['today at eight in the evening', localIso(2024, 6, 10, 20, 0), '今天 20:00'],
    ['tomorrow just after midnight', localIso(2024, 6, 11, 0, 5), '明天 00:05'],
    ['yesterday', localIso(2024, 6, 9, 23, 59), '昨天 23:59'],
    ['two days ahead', localIso(2024, 6, 12, 9, 30), '6/12 09:30'],
    ['last year', localIso(2023, 12, 31, 7, 0), '12/31 07:00'],
    ['missing', null, ''],
    ['unparsable', 'next week', ''],
  ])('%s → %s', (_, dueAt, expected) => {
    expect(formatDueLabel(dueAt, NOW)).toBe(expected);
  });

  it('counts whole days across a clock change', () => {
    expect(formatDueLabel(localIso(2024, 3, 11, 0, 30), new Date(2024, 2, 10, 23, 0))).toBe('明天 00:30');
    expect(formatDueLabel(localIso(2024, 11, 4, 22, 0), new Date(2024, 10, 3, 0, 30))).toBe('明天 22:00');
  });
});

describe('openTaskDueDays', () => {
  it('collects the local due dates of open tasks only', () => {
    const days = openTaskDueDays([
      task({ id: 'late-evening', dueAt: localIso(2026, 3, 8, 23, 30) }),
      task({ id: 'midnight', dueAt: localIso(2026, 3, 10, 0, 0) }),
      task({ id: 'done', dueAt: localIso(2026, 3, 12, 9), completed: true }),
      task({ id: 'undated', dueAt: null }),
      task({ id: 'garbled', dueAt: 'next week' }),
    ]);
    expect([...days].sort()).toEqual(['2026-03-08', '2026-03-10']);
  });
});
