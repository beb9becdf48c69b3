// The urgent/important quadrant of a task: its four values, their labels and colours, and the reading of
// whatever the service sent.

export const TASK_QUADRANTS = [
  'important_urgent',
  'important_not_urgent',
  'not_important_urgent',
  'not_important_not_urgent',
] as const;

export type TaskQuadrant = (typeof TASK_QUADRANTS)[number];

export const DEFAULT_QUADRANT: TaskQuadrant = 'not_important_not_urgent';

export const QUADRANT_LABELS: Record<TaskQuadrant, string> = {
  important_urgent: '重要紧急',
  important_not_urgent: '重要不紧急',
  not_important_urgent: '不重要但紧急',
  not_important_not_urgent: '不重要不紧急',
};

export const QUADRANT_DOT_COLORS: Record<TaskQuadrant, string> = {
  important_urgent: '#dc2626',
  important_not_urgent: '#1d4ed8',
  not_important_urgent: '#b45309',
  not_important_not_urgent: '#52525b',
};

export interface QuadrantAccent {
  text: string;
  background: string;
  border: string;
}

/** Panel colours: red, blue, amber and zinc, each as text on a pale panel with a border of the same hue. */
export const QUADRANT_ACCENT: Record<TaskQuadrant, QuadrantAccent> = {
  important_urgent: { text: '#b91c1c', background: '#fef2f2', border: '#fecaca' },
  important_not_urgent: { text: '#1d4ed8', background: '#eff6ff', border: '#bfdbfe' },
  not_important_urgent: { text: '#b45309', background: '#fffbeb', border: '#fde68a' },
  not_important_not_urgent: { text: '#52525b', background: '#fafafa', border: '#e4e4e7' },
};

/** Two rows: important first, urgent on the left. */
export const QUADRANT_GRID: readonly (readonly [TaskQuadrant, TaskQuadrant])[] = [
  ['important_urgent', 'important_not_urgent'],
  ['not_important_urgent', 'not_important_not_urgent'],
];

export function isTaskQuadrant(value: unknown): value is TaskQuadrant {
  return typeof value === 'string' && (TASK_QUADRANTS as readonly string[]).includes(value);
}

/** One of the four values as it is; anything else (missing, null, another string, a number) the default. */
export function normalizeQuadrant(value: unknown): TaskQuadrant {
  return isTaskQuadrant(value) ? value : DEFAULT_QUADRANT;
}
