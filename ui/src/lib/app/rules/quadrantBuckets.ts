// The quadrant screen's panels: which open task goes where, and in what order.
import { normalizeQuadrant, TASK_QUADRANTS, type TaskQuadrant } from './quadrant';
import type { Task } from './taskRecord';
import { sortTasksByDue } from './taskRules';

type BucketTask = Pick<Task, 'id' | 'dueAt' | 'createdAt' | 'completed'> & { quadrant?: unknown };

/**
 * Open tasks by quadrant, each panel in due order. A missing or unknown quadrant counts as the default one,
 * so a record the service stored with an odd value still shows somewhere.
 */
export function bucketOpenTasksByQuadrant<T extends BucketTask>(tasks: readonly T[]): Record<TaskQuadrant, T[]> {
  const buckets = Object.fromEntries(TASK_QUADRANTS.map((q) => [q, [] as T[]])) as Record<TaskQuadrant, T[]>;
  for (const task of tasks) {
    if (!task.completed) buckets[normalizeQuadrant(task.quadrant)].push(task);
  }
  return Object.fromEntries(TASK_QUADRANTS.map((q) => [q, sortTasksByDue(buckets[q])])) as Record<TaskQuadrant, T[]>;
}
