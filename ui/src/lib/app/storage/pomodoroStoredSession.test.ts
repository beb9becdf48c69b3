import { describe, expect, it } from 'vitest';
import {
  loadStoredPomodoroSession,
  POMODORO_SESSION_STORAGE_KEY,
  removeStoredPomodoroSession,
  saveStoredPomodoroSession,
} from './pomodoroStoredSession';

const valid = {
  id: 's1',
  startedAt: '2026-03-01T08:00:00.000Z',
  plannedDurationSec: 1500,
  taskId: 't1',
  origin: 'desktop',
};

describe('the stored running session', () => {
  it('round-trips with its origin marker', () => {
    saveStoredPomodoroSession({ id: 's1', startedAt: valid.startedAt, plannedDurationSec: 1500, taskId: null });
    expect(JSON.parse(localStorage.getItem(POMODORO_SESSION_STORAGE_KEY)!)).toEqual({ ...valid, taskId: null });
    expect(loadStoredPomodoroSession()).toEqual({
      id: 's1',
      startedAt: valid.startedAt,
      plannedDurationSec: 1500,
      taskId: null,
    });
    removeStoredPomodoroSession();
    expect(localStorage.getItem(POMODORO_SESSION_STORAGE_KEY)).toBeNull();
  });

  it.each<[string, string]>([
    ['not JSON', '{oops'],
    ['JSON null', 'null'],
    ['another origin', JSON.stringify({ ...valid, origin: 'web' })],
    ['no origin', JSON.stringify({ ...valid, origin: undefined })],
    ['a numeric id', JSON.stringify({ ...valid, id: 5 })],
    ['no start', JSON.stringify({ ...valid, startedAt: undefined })],
    ['a textual length', JSON.stringify({ ...valid, plannedDurationSec: '1500' })],
  ])('reads %s as absent and leaves it stored', (_, text) => {
    localStorage.setItem(POMODORO_SESSION_STORAGE_KEY, text);
    expect(loadStoredPomodoroSession()).toBeNull();
    expect(localStorage.getItem(POMODORO_SESSION_STORAGE_KEY)).toBe(text);
  });

  it('reads a missing task as none', () => {
    localStorage.setItem(POMODORO_SESSION_STORAGE_KEY, JSON.stringify({ ...valid, taskId: undefined }));
    expect(loadStoredPomodoroSession()?.taskId).toBeNull();
  });
});
