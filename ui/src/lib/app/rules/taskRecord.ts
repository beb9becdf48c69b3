// The task record as the service sends it and as the stores keep it.
import { normalizeQuadrant, type TaskQuadrant } from './quadrant';

/** A task on the wire. The service may leave out the series fields and send any quadrant text. */
export interface TaskDto {
  id: string;
  title: string;
  /** ISO 8601 instant; null means no due date. */
  dueAt: string | null;
  note: string | null;
  /** The category's name, not its id; empty or null means none. */
  category: string | null;
  completed: boolean;
  createdAt: string;
  updatedAt: string;
  seriesId?: string | null;
  occurrenceAt?: string | null;
  /** The series' repetition rule as the service keeps it; never interpreted here. */
  recurrence?: unknown;
  recurrenceSummary?: unknown;
  quadrant?: unknown;
}

/** A task in memory: the series fields always present, the quadrant always one of the four. */
export interface Task {
  id: string;
  title: string;
  dueAt: string | null;
  note: string | null;
  category: string | null;
  completed: boolean;
  createdAt: string;
  updatedAt: string;
  /** Set when the task is one occurrence of a repeating series. */
  seriesId: string | null;
  occurrenceAt: string | null;
  recurrence: unknown;
  recurrenceSummary: unknown;
  quadrant: TaskQuadrant;
}

/** What the editor and other callers hand the store to create or change a task. */
export interface TaskInput {
  title: string;
  dueAt: string | null;
  note: string;
  /** A category name, empty for none. */
  category: string;
  completed: boolean;
  quadrant?: TaskQuadrant;
}

/** The answer to completing a task: the completed record and, for a continuing series, its next occurrence. */
export interface CompleteTaskResponse {
  task: TaskDto;
  nextTask?: TaskDto | null;
}

/** "occurrence": only this occurrence of a repeating task; "series": end the whole repetition. */
export type DeleteTaskScope = 'occurrence' | 'series';

export interface CompletedTaskPage {
  items: Task[];
  /** Opaque; null on the last page. */
  nextCursor: string | null;
}

export function taskFromDto(dto: TaskDto): Task {
  return {
    id: dto.id,
    title: dto.title,
    dueAt: dto.dueAt ?? null,
    note: dto.note ?? null,
    category: dto.category ?? null,
    completed: dto.completed,
    createdAt: dto.createdAt,
    updatedAt: dto.updatedAt,
    seriesId: dto.seriesId ?? null,
    occurrenceAt: dto.occurrenceAt ?? null,
    recurrence: dto.recurrence ?? null,
    recurrenceSummary: dto.recurrenceSummary ?? null,
    quadrant: normalizeQuadrant(dto.quadrant),
  };
}
