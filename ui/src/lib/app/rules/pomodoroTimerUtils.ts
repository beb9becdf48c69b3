// Time rules of the focus timer. Pure: "now" is always passed in, in milliseconds since the epoch.
import type { ActiveSession } from './pomodoroPhase';

export const MIN_PLANNED_MINUTES = 1;
export const MAX_PLANNED_MINUTES = 120;
export const DEFAULT_PLANNED_MINUTES = 25;
/** A running session older than its planned length plus this is taken as abandoned. */
export const STALE_GRACE_SEC = 300;
export const TICK_MS = 1000;
/** How long the menu bar shows "完成" before it goes back to idle. */
export const DONE_DISPLAY_MS = 3000;

/** Rounds to whole minutes and limits to 1..120; a value that is not a number keeps the default. */
export function clampPlannedMinutes(minutes: number): number {
  if (Number.isNaN(minutes)) return DEFAULT_PLANNED_MINUTES;
  return Math.min(MAX_PLANNED_MINUTES, Math.max(MIN_PLANNED_MINUTES, Math.round(minutes)));
}

/** Whole seconds since the session started; 0 for a start in the future or an unreadable start. */
export function sessionElapsedSec(session: ActiveSession, now: number): number {
  const started = Date.parse(session.startedAt);
  if (Number.isNaN(started)) return 0;
  return Math.max(0, Math.floor((now - started) / 1000));
}

export function sessionRemainingSec(session: ActiveSession, now: number): number {
  return Math.max(0, session.plannedDurationSec - sessionElapsedSec(session, now));
}

export function sessionEndsAtMs(session: ActiveSession): number {
  return Date.parse(session.startedAt) + session.plannedDurationSec * 1000;
}

export function isSessionStale(session: ActiveSession, now: number): boolean {
  return sessionElapsedSec(session, now) > session.plannedDurationSec + STALE_GRACE_SEC;
}

/** "MM:SS" with at least two digits of minutes: 65 → "01:05", 6000 → "100:00". */
export function formatCountdown(totalSec: number): string {
  const whole = Math.max(0, Math.floor(totalSec));
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${pad(Math.floor(whole / 60))}:${pad(whole % 60)}`;
}
