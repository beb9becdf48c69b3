// The task list is the largest answer a screen waits for, and on a start with a stored session it is needed
// as soon as the session check has answered. Asking for it while the scripts are still being evaluated and the
// session is being checked takes the service's time off the first screen's path. Its body is read only when
// the list is taken, so receiving and parsing it does not hold up the scripts that draw the screen.
import { loadPersistedAuth } from '../storage/authSession';
import type { TaskDto } from '../rules/taskRecord';
import { fetchTasks, readTaskList, requestTasks } from './tasksApi';

let early: { accessToken: string; response: Promise<Response> } | null = null;

/** Sends the task list call now when a session is stored; its answer waits for `takeEarlyTaskList`. */
export function startEarlyTaskList(): void {
  const accessToken = loadPersistedAuth()?.accessToken;
  if (!accessToken) return;
  const response = requestTasks();
  // a failure is the first load's to report; until then it must not count as unhandled
  response.catch(() => undefined);
  early = { accessToken, response };
}

/** The early answer's size in bytes once its headers are in; null without an early call or a stated length. */
export async function earlyTaskListBytes(): Promise<number | null> {
  const response = await early?.response.catch(() => null);
  const length = Number(response?.headers.get('Content-Length') ?? NaN);
  return Number.isFinite(length) ? length : null;
}

/**
 * The early answer, once, when it was asked for under the session that is stored now (any sign-in since has
 * a new token); otherwise a new call.
 */
export async function takeEarlyTaskList(): Promise<TaskDto[]> {
  const taken = early;
  early = null;
  if (taken && taken.accessToken === loadPersistedAuth()?.accessToken) return readTaskList(await taken.response);
  return fetchTasks();
}
