// How the service's answers are merged into the task list held by the store. Each function returns a new
// list and leaves its input alone.
import type { Task } from './taskRecord';

/** The answer replaces the task with its id; a list without that id is returned as it was. */
export function replaceTask(list: readonly Task[], task: Task): Task[] {
  return list.map((t) => (t.id === task.id ? task : t));
}

/** A task from the service: replaces the one with its id, or goes to the front when there is none. */
export function upsertTaskAtFront(list: readonly Task[], task: Task): Task[] {
  return list.some((t) => t.id === task.id) ? replaceTask(list, task) : [task, ...list];
}

/** The completed task replaces itself; a next occurrence of its series replaces or joins the list. */
export function mergeCompletion(list: readonly Task[], completed: Task, next: Task | null): Task[] {
  const merged = replaceTask(list, completed);
  return next ? upsertTaskAtFront(merged, next) : merged;
}

export function removeTaskById(list: readonly Task[], id: string): Task[] {
  return list.filter((t) => t.id !== id);
}
