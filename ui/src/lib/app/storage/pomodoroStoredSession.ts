// The running focus session kept in local storage, so that a restart or a reload picks it up again.
import type { ActiveSession } from '../rules/pomodoroPhase';

export const POMODORO_SESSION_STORAGE_KEY = '@tallyway/pomodoro/desktop-active-session';
const ORIGIN = 'desktop';

/**
 * The stored session, or null when there is none or the record is not one of ours. An unreadable record is
 * left where it is: the next save or removal replaces it.
 */
export function loadStoredPomodoroSession(): ActiveSession | null {
  const text = localStorage.getItem(POMODORO_SESSION_STORAGE_KEY);
  if (text === null) return null;
  let record: unknown;
  try {
    record = JSON.parse(text);
  } catch {
    return null;
  }
  if (record === null || typeof record !== 'object') return null;
  const { origin, id, startedAt, plannedDurationSec, taskId } = record as Record<string, unknown>;
  if (origin !== ORIGIN || typeof id !== 'string' || typeof startedAt !== 'string') return null;
  if (typeof plannedDurationSec !== 'number') return null;
  return { id, startedAt, plannedDurationSec, taskId: typeof taskId === 'string' ? taskId : null };
}

export function saveStoredPomodoroSession(session: ActiveSession): void {
  const { id, startedAt, plannedDurationSec, taskId } = session;
  localStorage.setItem(
    POMODORO_SESSION_STORAGE_KEY,
    JSON.stringify({ id, startedAt, plannedDurationSec, taskId, origin: ORIGIN }),
  );
}

export function removeStoredPomodoroSession(): void {
  localStorage.removeItem(POMODORO_SESSION_STORAGE_KEY);
}
