/** Where a focus session stands: nothing running, counting down, or just finished. */
export type PomodoroPhase = 'idle' | 'running' | 'done';

/** The running focus session as the timer keeps it; the service holds the record of truth. */
export interface ActiveSession {
  /** The service's session id. */
  id: string;
  /** Start instant as the service returned it (ISO 8601). */
  startedAt: string;
  plannedDurationSec: number;
  taskId: string | null;
}
