import { describe, expect, it } from 'vitest';
import { activeNavKeyForPath, safeNextPath } from './shellRules';

describe('safeNextPath', () => {
  it.each<[string | null | undefined, string]>([
    [undefined, '/app/tasks/'],
    [null, '/app/tasks/'],
    ['', '/app/tasks/'],
    ['/app/thoughts/', '/app/thoughts/'],
    ['  /app/calendar/  ', '/app/calendar/'],
    ['/app', '/app/'],
    ['//evil.example/app', '/app/tasks/'],
    ['/app/x?u=https://evil.example', '/app/tasks/'],
    ['https://evil.example/app/', '/app/tasks/'],
    ['/tasks/', '/app/tasks/'],
    ['javascript:alert(1)', '/app/tasks/'],
  ])('%j → %s', (path, expected) => {
    expect(safeNextPath(path)).toBe(expected);
  });
});

describe('activeNavKeyForPath', () => {
  it.each<[string | undefined, string | null]>([
    ['/app/profile/', null],
    ['/app/profile/change-password/', null],
    ['/app/reports/', null],
    ['/app/quadrant/', 'quadrant'],
    ['/app/calendar/', 'calendar'],
    ['/app/assistant/', 'assistant'],
    ['/app/thoughts/', 'thoughts'],
    ['/app/pomodoro/', 'pomodoro'],
    ['/app/leaderboard/', 'leaderboard'],
    ['/app/archive/', 'archive'],
    ['/app/tasks/', 'tasks'],
    ['/app/', 'tasks'],
    [undefined, 'tasks'],
  ])('%j → %s', (path, expected) => {
    expect(activeNavKeyForPath(path)).toBe(expected);
  });
});
