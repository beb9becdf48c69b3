// Focus sessions on the service. The service keeps at most one running session per user across devices
// and refuses a second start with 409, which the timer tells apart by `PomodoroApiError.status`.
import { appFetch, appFetchJson, readResponseBody } from './appFetch';
import { AppRequestError, parseApiError } from './apiErrors';

export interface PomodoroSessionDto {
  id: string;
  startedAt: string;
  plannedDurationSec: number;
  taskId: string | null;
}

export interface PomodoroTodaySummaryDto {
  started: number;
  completed: number;
  focusMinutes: number;
}

export type PomodoroFinishStatus = 'completed' | 'abandoned';

/** A non-2xx answer to a session call; the message is the service's `error` text or the call's fallback. */
export class PomodoroApiError extends AppRequestError {
  constructor(message: string, status: number) {
    super(message, status);
    this.name = 'PomodoroApiError';
  }
}

/** The body rule of the session calls: the parsed body on 2xx, else a `PomodoroApiError`. */
async function readSessionAnswer<T>(response: Response, fallback: string): Promise<T> {
  const body = await readResponseBody(response);
  if (!response.ok) {
    throw new PomodoroApiError(parseApiError(body, `${fallback} (${response.status})`), response.status);
  }
  return body as T;
}

export async function startPomodoroSession(input: {
  plannedDurationSec: number;
  taskId: string | null;
}): Promise<PomodoroSessionDto> {
  const response = await appFetch('/v1/pomodoro/sessions', {
    method: 'POST',
    json: { plannedDurationSec: input.plannedDurationSec, taskId: input.taskId ?? null },
  });
  return readSessionAnswer(response, '开始番茄钟失败');
}

/** The session running on any of the user's devices, or null when there is none (204). */
export async function fetchRunningPomodoroSession(): Promise<PomodoroSessionDto | null> {
  const response = await appFetch('/v1/pomodoro/sessions/running');
  if (response.status === 204) return null;
  return readSessionAnswer(response, '加载进行中的番茄钟失败');
}

/** The id is path-encoded: it comes back from local storage, and must never reach another path. */
export async function finishPomodoroSession(
  id: string,
  input: { status: PomodoroFinishStatus; actualDurationSec: number },
): Promise<PomodoroSessionDto> {
  const response = await appFetch(`/v1/pomodoro/sessions/${encodeURIComponent(id)}`, {
    method: 'PATCH',
    json: { status: input.status, actualDurationSec: input.actualDurationSec },
  });
  return readSessionAnswer(response, '结束番茄钟失败');
}

export function fetchPomodoroTodaySummary(): Promise<PomodoroTodaySummaryDto> {
  return appFetchJson<PomodoroTodaySummaryDto>('/v1/pomodoro/sessions/today');
}
