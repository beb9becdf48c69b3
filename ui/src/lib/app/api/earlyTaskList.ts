// The task list is the largest answer a screen waits for, and on a start with a stored session it is needed
// as soon as the session check has answered. Asking for it while the scripts are still being evaluated and the
// session is being checked takes the service's time and the body's transfer off the first screen's path. The
// body is decoded and parsed only when the list is taken, so that work does not hold up the scripts that draw
// the screen.
import { loadPersistedAuth } from '../storage/authSession';
import type { TaskDto } from '../rules/taskRecord';
import { fetchTasks, readTaskList, requestTasks } from './tasksApi';

let early: { accessToken: string; response: Promise<Response> } | null = null;
// kept after the answer is taken: the screens' code may come after the task store has its list
let earlyBytes: Promise<number | null> = Promise.resolve(null);

/** Sends the task list call now when a session is stored; its answer waits for `takeEarlyTaskList`. */
export function startEarlyTaskList(): void {
  const accessToken = loadPersistedAuth()?.accessToken;
  if (!accessToken) {
    early = null;
    earlyBytes = Promise.resolve(null);
    return;
  }
  const sent = requestTasks();
  // here a failure only means the size is unknown
  earlyBytes = sent.then(
    (answer) => {
      const length = Number(answer.headers.get('Content-Length') ?? NaN);
      return Number.isFinite(length) ? length : null;
    },
    () => null,
  );
  // the body is taken in as it arrives but decoded and parsed only when the list is taken
  const response = sent.then(
    async (answer) =>
      new Response(await answer.arrayBuffer(), {
        status: answer.status,
        statusText: answer.statusText,
        headers: answer.headers,
      }),
  );
  // a failure is the first load's to report; until then, or when no load takes it, it must not count as unhandled
  response.catch(() => undefined);
  early = { accessToken, response };
}

/** The size in bytes of the list answer asked for at start, once its headers are in; null without one. */
export function earlyTaskListBytes(): Promise<number | null> {
  return earlyBytes;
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
