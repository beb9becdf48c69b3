// Task and category records for tests, with every field filled and only what a case needs given.
import type { CategoryDto } from '../lib/app/rules/categoryColor';
import { taskFromDto, type Task, type TaskDto } from '../lib/app/rules/taskRecord';

export function taskDto(fields: Partial<TaskDto> & { id: string }): TaskDto {
  return {
    title: `task ${fields.id}`,
    dueAt: null,
    note: null,
    category: null,
    completed: false,
    createdAt: '2024-01-01T00:00:00.000Z',
    updatedAt: '2024-01-01T00:00:00.000Z',
    quadrant: 'not_important_not_urgent',
    ...fields,
  };
}

export function task(fields: Partial<TaskDto> & { id: string }): Task {
  return taskFromDto(taskDto(fields));
}

/** A local wall-clock time as an ISO instant, so that cases read the same in every time zone. */
export function localIso(year: number, month: number, day: number, hour = 0, minute = 0, second = 0, ms = 0): string {
  return new Date(year, month - 1, day, hour, minute, second, ms).toISOString();
}

export function category(id: string, name: string, color: string | null = null): CategoryDto {
  return { id, name, color };
}
