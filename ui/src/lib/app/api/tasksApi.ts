// The task calls of the service.
import { appFetch, appFetchJson, readJsonAnswer } from './appFetch';
import {
  taskFromDto,
  type CompleteTaskResponse,
  type CompletedTaskPage,
  type DeleteTaskScope,
  type TaskDto,
  type TaskInput,
} from '../rules/taskRecord';

const TASKS_PATH = '/v1/tasks';

/** The fields a create or a patch may carry. */
export type TaskFields = Partial<TaskInput>;

/** A success answer that is not the record it should be fails with the call's own message. */
function requireObject<T>(body: unknown, message: string): T {
  if (body === null || typeof body !== 'object' || Array.isArray(body)) throw new Error(message);
  return body as T;
}

/** Sends the list call; `readTaskList` reads its answer, which may wait until the list is needed. */
export function requestTasks(): Promise<Response> {
  return appFetch(TASKS_PATH);
}

export async function readTaskList(response: Response): Promise<TaskDto[]> {
  const body = await readJsonAnswer<unknown>(response, '加载任务失败 ({status})');
  if (!Array.isArray(body)) throw new Error('加载任务失败');
  return body as TaskDto[];
}

export async function fetchTasks(): Promise<TaskDto[]> {
  return readTaskList(await requestTasks());
}

export async function createTaskApi(input: Required<TaskInput>): Promise<TaskDto> {
  const { title, dueAt, note, category, completed, quadrant } = input;
  const body = await appFetchJson<unknown>(TASKS_PATH, {
    method: 'POST',
    json: { title, dueAt, note, category, completed, quadrant },
    errorFallback: '创建任务失败 ({status})',
  });
  return requireObject<TaskDto>(body, '创建任务失败');
}

export async function patchTaskApi(id: string, patch: TaskFields): Promise<TaskDto> {
  const body = await appFetchJson<unknown>(`${TASKS_PATH}/${id}`, {
    method: 'PATCH',
    json: patch,
    errorFallback: '更新任务失败 ({status})',
  });
  return requireObject<TaskDto>(body, '更新任务失败');
}

/** Always sends a JSON object: `{ scope }`, or `{}` when no scope is given. */
export async function deleteTaskApi(id: string, scope?: DeleteTaskScope): Promise<void> {
  await appFetchJson(`${TASKS_PATH}/${id}`, {
    method: 'DELETE',
    json: scope ? { scope } : {},
    errorFallback: '删除任务失败 ({status})',
  });
}

export async function completeTaskApi(id: string): Promise<CompleteTaskResponse> {
  const body = await appFetchJson<unknown>(`${TASKS_PATH}/${id}/complete`, {
    method: 'POST',
    errorFallback: '完成任务失败 ({status})',
  });
  const answer = requireObject<CompleteTaskResponse>(body, '完成任务失败');
  requireObject<TaskDto>(answer.task, '完成任务失败');
  return answer;
}

/** Which instant the date filter of the archive applies to. */
export type CompletedDateField = 'completed' | 'due';
export type CompletedDatePreset = 'all' | 'today' | 'yesterday' | 'this_week' | 'this_month' | 'custom';

/** The category filter value for tasks without category. */
export const UNCATEGORIZED_FILTER = '__uncategorized__';

export interface CompletedTasksQuery {
  /** Page size; 20 when not given. */
  limit?: number;
  dateField: CompletedDateField;
  datePreset: CompletedDatePreset;
  /** Minutes east of UTC: 480 for UTC+8. */
  tzOffsetMinutes: number;
  cursor?: string | null;
  /** YYYY-MM-DD; sent only with the "custom" preset. */
  date?: string | null;
  /** A category name, or UNCATEGORIZED_FILTER. */
  category?: string | null;
}

/** The query text in the service's parameter order; optional parameters only when present. */
export function completedTasksQueryString(query: CompletedTasksQuery): string {
  const params = new URLSearchParams();
  params.append('limit', String(query.limit ?? 20));
  params.append('dateField', query.dateField);
  params.append('datePreset', query.datePreset);
  params.append('tzOffsetMinutes', String(query.tzOffsetMinutes));
  if (query.cursor) params.append('cursor', query.cursor);
  if (query.date && query.datePreset === 'custom') params.append('date', query.date);
  if (query.category) params.append('category', query.category);
  return params.toString();
}

export async function fetchCompletedTasksPage(query: CompletedTasksQuery): Promise<CompletedTaskPage> {
  const body = await appFetchJson<unknown>(`${TASKS_PATH}/completed?${completedTasksQueryString(query)}`, {
    errorFallback: '加载已完成失败 ({status})',
  });
  const page = requireObject<{ items?: unknown; nextCursor?: unknown }>(body, '加载已完成失败');
  if (!Array.isArray(page.items)) throw new Error('加载已完成失败');
  return {
    items: (page.items as TaskDto[]).map(taskFromDto),
    nextCursor: typeof page.nextCursor === 'string' ? page.nextCursor : null,
  };
}
