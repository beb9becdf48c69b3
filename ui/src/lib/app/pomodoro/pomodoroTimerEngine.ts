// The focus timer: one session at a time, created and closed on the service, kept in local storage while it
// runs, mirrored into the menu bar through the host, announced when it completes. The countdown is derived
// from the session's start instant at every tick, so sleep, hidden windows and restarts cost nothing.
//
// Menu-bar calls are fired in order and never awaited; their failures are dropped. Service failures while
// finishing, cleaning or reloading are dropped as well: local state moves on as if the call had worked.
import { formatAppUserError } from '../api/apiErrors';
import { startTrayCountdown, stopTrayCountdown, syncTrayState } from '../host/hostBridge';
import type { ActiveSession, PomodoroPhase } from '../rules/pomodoroPhase';
import {
  fetchPomodoroTodaySummary,
  fetchRunningPomodoroSession,
  finishPomodoroSession,
  PomodoroApiError,
  startPomodoroSession,
  type PomodoroFinishStatus,
  type PomodoroSessionDto,
  type PomodoroTodaySummaryDto,
} from '../api/pomodoroApi';
import { notifyPomodoroComplete } from './pomodoroComplete';
import {
  loadStoredPomodoroSession,
  removeStoredPomodoroSession,
  saveStoredPomodoroSession,
} from '../storage/pomodoroStoredSession';
import {
  clampPlannedMinutes,
  DEFAULT_PLANNED_MINUTES,
  DONE_DISPLAY_MS,
  isSessionStale,
  sessionElapsedSec,
  sessionEndsAtMs,
  sessionRemainingSec,
  TICK_MS,
} from '../rules/pomodoroTimerUtils';

export const START_CONFLICT_MESSAGE = '已有进行中的番茄钟，暂时无法同步。请稍后重试，或在其他设备上结束后再开始。';
const START_FALLBACK_MESSAGE = '开始失败';

export interface PomodoroTimerState {
  phase: PomodoroPhase;
  /** Seconds left while running; 0 otherwise. */
  remainingSec: number;
  /** Length of the next start, whole minutes in 1..120. */
  plannedMinutes: number;
  /** Task linked to the next start. */
  linkedTaskId: string | null;
  /** Today's figures from the service; null until first loaded. */
  todaySummary: PomodoroTodaySummaryDto | null;
  /** Text of the last failed start. */
  startError: string | null;
  starting: boolean;
}

export type ReconcileOutcome = 'none' | 'stale_cleaned' | 'resumed';

function activeFromDto(dto: PomodoroSessionDto): ActiveSession {
  return {
    id: dto.id,
    startedAt: dto.startedAt,
    plannedDurationSec: dto.plannedDurationSec,
    taskId: dto.taskId ?? null,
  };
}

/** Fires a host call without waiting for it; the screen never hears of a host failure. */
function fireAndForget(call: Promise<unknown>): void {
  call.catch(() => {});
}

export class PomodoroTimerEngine {
  private current: PomodoroTimerState = {
    phase: 'idle',
    remainingSec: 0,
    plannedMinutes: DEFAULT_PLANNED_MINUTES,
    linkedTaskId: null,
    todaySummary: null,
    startError: null,
    starting: false,
  };
  private readonly listeners = new Set<() => void>();
  private active: ActiveSession | null = null;
  /** A finish is on its way: a tick, a return to the window and a button press must not finish twice. */
  private finishing = false;
  private startInFlight = false;
  private booted = false;
  private attached = false;
  private tickTimer: ReturnType<typeof setInterval> | null = null;
  private doneResetTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly onVisibility = () => {
    if (document.visibilityState === 'visible') this.checkRemaining();
  };

  getState = (): PomodoroTimerState => this.current;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private update(change: Partial<PomodoroTimerState>): void {
    this.current = { ...this.current, ...change };
    for (const listener of this.listeners) listener();
  }

  /**
   * Starts watching the clock and the page. The first call also recovers a session from local storage or
   * the service; later calls (a remount) only pick the running countdown up again.
   */
  attach(): void {
    if (this.attached) return;
    this.attached = true;
    document.addEventListener('visibilitychange', this.onVisibility);
    if (!this.booted) {
      this.booted = true;
      void this.boot();
    } else if (this.active && this.current.phase === 'running') {
      this.startTick();
    }
  }

  /** Stops the tick and the page listener; the session carries on and the next attach picks it up. */
  detach(): void {
    this.attached = false;
    document.removeEventListener('visibilitychange', this.onVisibility);
    this.stopTick();
  }

  setPlannedMinutes = (minutes: number): void => {
    this.update({ plannedMinutes: clampPlannedMinutes(minutes) });
  };

  setLinkedTaskId = (id: string | null): void => {
    this.update({ linkedTaskId: id });
  };

  clearStartError = (): void => {
    this.update({ startError: null });
  };

  refreshToday = async (): Promise<void> => {
    try {
      this.update({ todaySummary: await fetchPomodoroTodaySummary() });
    } catch {
      // the last figures stay; they are reloaded after the next session
    }
  };

  start = async (): Promise<void> => {
    let retry = true;
    while (await this.startOnce(retry)) retry = false;
  };

  abandon = async (): Promise<void> => {
    const session = this.active;
    if (!session || this.current.phase !== 'running') return;
    await this.finish('abandoned', sessionElapsedSec(session, Date.now()), 'idle', false);
  };

  completeEarly = async (): Promise<void> => {
    const session = this.active;
    if (!session || this.current.phase !== 'running') return;
    await this.finish('completed', sessionElapsedSec(session, Date.now()), 'done', true);
  };

  private async boot(): Promise<void> {
    void this.refreshToday();
    const stored = loadStoredPomodoroSession();
    if (!stored) {
      fireAndForget(stopTrayCountdown());
      await this.reconcile();
      return;
    }
    const now = Date.now();
    if (isSessionStale(stored, now)) {
      await this.cleanStale(stored);
    } else if (sessionRemainingSec(stored, now) > 0) {
      this.resume(stored);
    } else {
      // it ran out while the application was closed: completed, but nobody is told now
      this.active = stored;
      await this.finish('completed', stored.plannedDurationSec, 'done', false);
    }
  }

  /** One attempt; answers true when a stale session elsewhere was cleaned and the start should run again. */
  private async startOnce(retryAllowed: boolean): Promise<boolean> {
    if (this.current.phase === 'running' || this.finishing || this.startInFlight) return false;
    this.startInFlight = true;
    this.update({ starting: true, startError: null });
    let again = false;
    try {
      const { plannedMinutes, linkedTaskId } = this.current;
      const dto = await startPomodoroSession({ plannedDurationSec: plannedMinutes * 60, taskId: linkedTaskId });
      const session = activeFromDto(dto);
      this.active = session;
      saveStoredPomodoroSession(session);
      this.update({ remainingSec: session.plannedDurationSec, phase: 'running' });
      this.beginCountdown(session);
    } catch (err) {
      if (err instanceof PomodoroApiError && err.status === 409) {
        const outcome = await this.reconcile();
        if (outcome === 'resumed') return false;
        if (outcome === 'stale_cleaned' && retryAllowed) again = true;
        else this.update({ startError: START_CONFLICT_MESSAGE });
      } else {
        // an ended session says nothing here: the sign-in screen takes over
        this.update({ startError: formatAppUserError(err, START_FALLBACK_MESSAGE) });
      }
    } finally {
      this.startInFlight = false;
      this.update({ starting: false });
    }
    return again;
  }

  /** Adopts the session known to run: the stored one, else the one the service reports. */
  private async reconcile(): Promise<ReconcileOutcome> {
    const stored = loadStoredPomodoroSession();
    let session = stored;
    if (!session) {
      try {
        const dto = await fetchRunningPomodoroSession();
        session = dto ? activeFromDto(dto) : null;
      } catch {
        session = null;
      }
    }
    if (!session) return 'none';
    if (isSessionStale(session, Date.now())) {
      await this.cleanStale(session);
      return 'stale_cleaned';
    }
    if (!stored) saveStoredPomodoroSession(session);
    this.resume(session);
    return 'resumed';
  }

  private resume(session: ActiveSession): void {
    this.active = session;
    this.update({
      plannedMinutes: clampPlannedMinutes(session.plannedDurationSec / 60),
      linkedTaskId: session.taskId,
    });
    const remainingSec = sessionRemainingSec(session, Date.now());
    this.update({ remainingSec });
    if (remainingSec === 0) {
      void this.finish('completed', session.plannedDurationSec, 'done', true);
      return;
    }
    this.update({ phase: 'running' });
    this.beginCountdown(session);
  }

  private beginCountdown(session: ActiveSession): void {
    // a "完成" still on show must not blank the new countdown
    this.cancelDoneReset();
    fireAndForget(startTrayCountdown(sessionEndsAtMs(session)));
    this.startTick();
  }

  /** A session left running far past its end: closed as abandoned, quietly. */
  private async cleanStale(session: ActiveSession): Promise<void> {
    this.stopTick();
    try {
      await finishPomodoroSession(session.id, {
        status: 'abandoned',
        actualDurationSec: sessionElapsedSec(session, Date.now()),
      });
    } catch {
      // the service closes it on its own terms; locally it is gone either way
    }
    this.active = null;
    removeStoredPomodoroSession();
    this.update({ phase: 'idle', remainingSec: 0 });
    fireAndForget(stopTrayCountdown());
    void this.refreshToday();
  }

  /** The one way a session ends. */
  private async finish(
    status: PomodoroFinishStatus,
    actualDurationSec: number,
    next: 'idle' | 'done',
    notify: boolean,
  ): Promise<void> {
    const session = this.active;
    if (!session || this.finishing) return;
    this.finishing = true;
    this.stopTick();
    if (notify && status === 'completed') void notifyPomodoroComplete();
    try {
      await finishPomodoroSession(session.id, { status, actualDurationSec });
    } catch {
      // dropped: the session ends here whatever the service said
    }
    this.active = null;
    removeStoredPomodoroSession();
    this.finishing = false;
    this.update({ phase: next, remainingSec: 0 });
    void this.refreshToday();
    fireAndForget(stopTrayCountdown());
    fireAndForget(syncTrayState(next, 0));
    if (next === 'done') {
      this.cancelDoneReset();
      this.doneResetTimer = setTimeout(() => {
        this.doneResetTimer = null;
        fireAndForget(syncTrayState('idle', 0));
      }, DONE_DISPLAY_MS);
    }
  }

  /** Recomputes the countdown from the clock; a countdown at 0 completes the session. */
  private checkRemaining(): void {
    const session = this.active;
    if (!session || this.current.phase !== 'running' || this.finishing) return;
    const remainingSec = sessionRemainingSec(session, Date.now());
    this.update({ remainingSec });
    if (remainingSec === 0) void this.finish('completed', session.plannedDurationSec, 'done', true);
  }

  private startTick(): void {
    this.stopTick();
    if (!this.attached) return;
    this.tickTimer = setInterval(() => this.checkRemaining(), TICK_MS);
  }

  private stopTick(): void {
    if (this.tickTimer !== null) clearInterval(this.tickTimer);
    this.tickTimer = null;
  }

  private cancelDoneReset(): void {
    if (this.doneResetTimer !== null) clearTimeout(this.doneResetTimer);
    this.doneResetTimer = null;
  }
}
