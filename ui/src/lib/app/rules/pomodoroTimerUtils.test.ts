import { describe, expect, it } from 'vitest';
import type { ActiveSession } from './pomodoroPhase';
import {
  clampPlannedMinutes,
  formatCountdown,
  isSessionStale,
  sessionElapsedSec,
  sessionEndsAtMs,
  sessionRemainingSec,
} from './pomodoroTimerUtils';

const START = Date.parse('2026-03-01T08:00:00.000Z');
const session = (plannedDurationSec: number, startedAt = '2026-03-01T08:00:00.000Z'): ActiveSession => ({
  id: 's1',
  startedAt,
  plannedDurationSec,
  taskId: null,
});

describe('clampPlannedMinutes', () => {
  it.each([
    [0.4, 1],
    [0, 1],
    [-5, 1],
    [24.5, 25],
    [30.4, 30],
    [120, 120],
    [200, 120],
    [Infinity, 120],
    [NaN, 25],
  ])('%s → %s', (input, expected) => {
    expect(clampPlannedMinutes(input)).toBe(expected);
  });
});

describe('formatCountdown', () => {
  it.each([
    [0, '00:00'],
    [59, '00:59'],
    [65, '01:05'],
    [1500, '25:00'],
    [5999, '99:59'],
    [6000, '100:00'],
    [61.9, '01:01'],
    [-3, '00:00'],
  ])('%s s → %s', (input, expected) => {
    expect(formatCountdown(input)).toBe(expected);
  });
});

describe('session time from the clock', () => {
  it.each([
    // [label, now offset ms, planned, elapsed, remaining, stale]
    ['at the start', 0, 1500, 0, 1500, false],
    ['a partial second counts as none', 999, 1500, 0, 1500, false],
    ['mid-way', 600_500, 1500, 600, 900, false],
    ['at the end', 1_500_000, 1500, 1500, 0, false],
    ['300 s past the end is still within grace', 1_800_000, 1500, 1800, 0, false],
    ['301 s past the end is stale', 1_801_000, 1500, 1801, 0, true],
    ['a clock behind the start', -60_000, 1500, 0, 1500, false],
  ])('%s', (_, offset, planned, elapsed, remaining, stale) => {
    const s = session(planned);
    expect(sessionElapsedSec(s, START + offset)).toBe(elapsed);
    expect(sessionRemainingSec(s, START + offset)).toBe(remaining);
    expect(isSessionStale(s, START + offset)).toBe(stale);
  });

  it('reads start instants with an offset and ends at start plus the planned length', () => {
    const s = session(60, '2026-03-01T16:00:00+08:00');
    expect(sessionEndsAtMs(s)).toBe(START + 60_000);
    expect(sessionRemainingSec(s, START + 15_000)).toBe(45);
  });
});
