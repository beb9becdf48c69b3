// What the task editor proposes when it opens and what it hands the store when it is saved.
import { DEFAULT_QUADRANT, type TaskQuadrant } from './quadrant';
import type { Task, TaskInput } from './taskRecord';

export interface TaskEditorFields {
  title: string;
  /** Local date and time to the minute; null when cleared. */
  due: Date | null;
  /** A category name, empty for none. */
  category: string;
  quadrant: TaskQuadrant;
  note: string;
}

const DEFAULT_DUE_HOUR = 20;

/** Today at 20:00 local time, or tomorrow at 20:00 once it is 20:00 or later. */
export function defaultNewTaskDue(now: Date): Date {
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate(), DEFAULT_DUE_HOUR);
  if (now.getTime() < today.getTime()) return today;
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1, DEFAULT_DUE_HOUR);
}

/**
 * The fields as the editor shows them on opening, for an existing task or a new one; a new task gets the
 * given quadrant (the quadrant screen's panel it was created from).
 */
export function initialEditorFields(
  task: Task | null,
  categories: readonly { name: string }[],
  defaultDue: Date | null | undefined,
  now: Date,
  defaultQuadrant: TaskQuadrant = DEFAULT_QUADRANT,
): TaskEditorFields {
  let due: Date | null;
  if (task) {
    const ms = task.dueAt ? Date.parse(task.dueAt) : NaN;
    due = Number.isNaN(ms) ? null : new Date(ms);
  } else {
    due = defaultDue ?? defaultNewTaskDue(now);
  }
  // null means "never chosen": propose the first category; an empty string is a deliberate "none"
  const category = task && task.category !== null ? task.category : (categories[0]?.name ?? '');
  return {
    title: task?.title ?? '',
    due,
    category,
    quadrant: task?.quadrant ?? defaultQuadrant,
    note: task?.note ?? '',
  };
}

/** A picked date and time without its seconds, as the editor keeps it. */
export function toMinute(date: Date): Date {
  const copy = new Date(date.getTime());
  copy.setSeconds(0, 0);
  return copy;
}

export type EditorSubmit = { input: TaskInput } | { error: string };

/** The trimmed input for the store, or the message to show under the form. */
export function taskInputFromEditor(fields: TaskEditorFields, task: Task | null): EditorSubmit {
  const title = fields.title.trim();
  if (title === '') return { error: '请输入标题' };
  return {
    input: {
      title,
      note: fields.note.trim(),
      dueAt: fields.due ? fields.due.toISOString() : null,
      category: fields.category.trim(),
      quadrant: fields.quadrant,
      completed: task?.completed ?? false,
    },
  };
}
