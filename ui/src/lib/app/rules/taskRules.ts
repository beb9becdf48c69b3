// Ordering, grouping and labelling tasks by due time. Days are local calendar days; "now" is always passed
// in so that the rules do not depend on the moment they run.
import type { Task } from './taskRecord';

type DueTask = Pick<Task, 'id' | 'dueAt' | 'createdAt' | 'completed'>;

const pad2 = (n: number) => String(n).padStart(2, '0');

/** The local calendar date as YYYY-MM-DD. */
export function localYmd(date: Date): string {
  return `${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

/** Local midnight that starts the day `days` after the day of `date`. */
export function localMidnight(date: Date, days = 0): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + days);
}

/** The due instant in milliseconds; null for a missing or unparsable `dueAt`. */
export function dueTimeMs(task: Pick<Task, 'dueAt'>): number | null {
  if (!task.dueAt) return null;
  const ms = Date.parse(task.dueAt);
  return Number.isNaN(ms) ? null : ms;
}

/** Due tasks first, earliest first, ties by id; then tasks without a due instant, oldest first. */
export function compareTasksByDue(a: DueTask, b: DueTask): number {
  return compareByDue(a, dueTimeMs(a), b, dueTimeMs(b));
}

/** The tasks in the order of compareTasksByDue, each due instant parsed once rather than at every comparison. */
export function sortTasksByDue<T extends DueTask>(tasks: readonly T[]): T[] {
  const dues = tasks.map(dueTimeMs);
  const order = tasks.map((_, i) => i);
  order.sort((i, j) => compareByDue(tasks[i], dues[i], tasks[j], dues[j]));
  return order.map((i) => tasks[i]);
}

function compareByDue(a: DueTask, da: number | null, b: DueTask, db: number | null): number {
  if (da !== null && db !== null) {
    if (da !== db) return da - db;
    return compareStrings(a.id, b.id);
  }
  if (da !== null) return -1;
  if (db !== null) return 1;
  return compareStrings(a.createdAt, b.createdAt);
}

function compareStrings(a: string, b: string): number {
  if (a === b) return 0;
  return a < b ? -1 : 1;
}

/** Open and due strictly before now. */
export function isTaskOverdue(task: Pick<Task, 'dueAt' | 'completed'>, now: Date): boolean {
  if (task.completed) return false;
  const due = dueTimeMs(task);
  return due !== null && due < now.getTime();
}

export interface DueGroups<T> {
  overdue: T[];
  today: T[];
  tomorrow: T[];
  upcoming: T[];
  nodate: T[];
}

/**
 * Open tasks split at local midnights: before today, today, tomorrow, later, and without a due instant.
 * The boundaries are the real midnights, so a day with a clock change is 23 or 25 hours long.
 */
export function groupOpenTasksByDue<T extends DueTask>(tasks: readonly T[], now: Date): DueGroups<T> {
  const todayStart = localMidnight(now).getTime();
  const tomorrowStart = localMidnight(now, 1).getTime();
  const laterStart = localMidnight(now, 2).getTime();
  const groups: DueGroups<T> = { overdue: [], today: [], tomorrow: [], upcoming: [], nodate: [] };
  for (const task of tasks) {
    if (task.completed) continue;
    const due = dueTimeMs(task);
    if (due === null) groups.nodate.push(task);
    else if (due < todayStart) groups.overdue.push(task);
    else if (due < tomorrowStart) groups.today.push(task);
    else if (due < laterStart) groups.tomorrow.push(task);
    else groups.upcoming.push(task);
  }
  return {
    overdue: sortTasksByDue(groups.overdue),
    today: sortTasksByDue(groups.today),
    tomorrow: sortTasksByDue(groups.tomorrow),
    upcoming: sortTasksByDue(groups.upcoming),
    nodate: sortTasksByDue(groups.nodate),
  };
}

/** Open tasks due within the local day of `day`, in due order. */
export function openTasksDueOn<T extends DueTask>(tasks: readonly T[], day: Date): T[] {
  const start = localMidnight(day).getTime();
  const end = localMidnight(day, 1).getTime();
  return sortTasksByDue(
    tasks.filter((task) => {
      if (task.completed) return false;
      const due = dueTimeMs(task);
      return due !== null && due >= start && due < end;
    }),
  );
}

const DAY_PREFIXES: Record<number, string> = { [-1]: '昨天', 0: '今天', 1: '明天' };
const MONTH_DAY = new Intl.DateTimeFormat('zh-CN', { month: 'numeric', day: 'numeric' });
const HOUR_MINUTE = new Intl.DateTimeFormat('zh-CN', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });

/** "今天 20:00", "明天 08:30", "昨天 …", else the month and day ("6/18 09:00"); empty without a due instant. */
export function formatDueLabel(dueAt: string | null | undefined, now: Date): string {
  const ms = dueAt ? Date.parse(dueAt) : NaN;
  if (Number.isNaN(ms)) return '';
  const due = new Date(ms);
  const dayDiff = Math.round((localMidnight(due).getTime() - localMidnight(now).getTime()) / 86_400_000);
  const prefix = DAY_PREFIXES[dayDiff] ?? MONTH_DAY.format(due);
  return `${prefix} ${HOUR_MINUTE.format(due)}`;
}

/** The local dates (YYYY-MM-DD) on which open tasks are due. */
export function openTaskDueDays(tasks: readonly DueTask[]): Set<string> {
  const days = new Set<string>();
  for (const task of tasks) {
    if (task.completed) continue;
    const due = dueTimeMs(task);
    if (due !== null) days.add(localYmd(new Date(due)));
  }
  return days;
}
