// The thought and thought-tag calls of the service. Answers are passed on as the service sent them: a
// successful answer with an empty body is null.
import { appFetchJson } from './appFetch';

export interface ThoughtTagDto {
  id: string;
  name: string;
  emoji: string | null;
}

export interface ThoughtDto {
  id: string;
  bodyHtml: string;
  bodyPlain: string;
  excerpt: string;
  tagIds: string[];
  tags: ThoughtTagDto[];
  createdAt: string;
}

export interface ThoughtListPageDto {
  items: ThoughtDto[];
  nextCursor: string | null;
}

export interface ThoughtStatsDto {
  noteCount: number;
  heatmap: { localDate: string; count: number }[];
}

export interface FetchThoughtsParams {
  archived?: boolean;
  /** Default 20. */
  limit?: number;
  /** Default the current local offset. */
  tzOffsetMinutes?: number;
  /** YYYY-MM-DD: only thoughts of that local day. */
  localDate?: string | null;
  tagId?: string | null;
  /** The `nextCursor` of the previous page. */
  cursor?: string | null;
}

export interface ThoughtInput {
  bodyHtml: string;
  tagIds: string[];
}

export interface ThoughtPatch {
  bodyHtml?: string;
  tagIds?: string[];
  archived?: boolean;
}

export interface ThoughtTagPatch {
  name?: string;
  emoji?: string | null;
}

const THOUGHTS_PATH = '/v1/thoughts';
const TAGS_PATH = '/v1/thought-tags';

/** Minutes east of UTC at this moment (480 for UTC+8); the platform counts the other way. */
export function getTzOffsetMinutes(): number {
  return -new Date().getTimezoneOffset();
}

/** The list query in the service's parameter order; the filters only when given. */
export function thoughtsQuery(params: FetchThoughtsParams): string {
  const query = new URLSearchParams();
  query.append('archived', params.archived ? '1' : '0');
  query.append('limit', String(params.limit ?? 20));
  query.append('tzOffsetMinutes', String(params.tzOffsetMinutes ?? getTzOffsetMinutes()));
  if (params.localDate) query.append('localDate', params.localDate);
  if (params.tagId) query.append('tagId', params.tagId);
  if (params.cursor) query.append('cursor', params.cursor);
  return query.toString();
}

export function fetchThoughtStats(tzOffsetMinutes: number): Promise<ThoughtStatsDto> {
  return appFetchJson<ThoughtStatsDto>(`${THOUGHTS_PATH}/stats?tzOffsetMinutes=${tzOffsetMinutes}`, {
    errorFallback: '加载统计失败 ({status})',
  });
}

export function fetchThoughts(params: FetchThoughtsParams): Promise<ThoughtListPageDto> {
  return appFetchJson<ThoughtListPageDto>(`${THOUGHTS_PATH}?${thoughtsQuery(params)}`, {
    errorFallback: '加载思考列表失败 ({status})',
  });
}

export function createThought(input: ThoughtInput): Promise<ThoughtDto> {
  return appFetchJson<ThoughtDto>(THOUGHTS_PATH, {
    method: 'POST',
    json: { bodyHtml: input.bodyHtml, tagIds: input.tagIds },
    errorFallback: '创建思考失败 ({status})',
  });
}

export function updateThought(id: string, patch: ThoughtPatch): Promise<ThoughtDto> {
  return appFetchJson<ThoughtDto>(`${THOUGHTS_PATH}/${encodeURIComponent(id)}`, {
    method: 'PATCH',
    json: patch,
    errorFallback: '更新思考失败 ({status})',
  });
}

export async function deleteThought(id: string): Promise<void> {
  await appFetchJson(`${THOUGHTS_PATH}/${encodeURIComponent(id)}`, {
    method: 'DELETE',
    errorFallback: '删除思考失败 ({status})',
  });
}

export function fetchThoughtTags(): Promise<ThoughtTagDto[]> {
  return appFetchJson<ThoughtTagDto[]>(TAGS_PATH, { errorFallback: '加载标签失败 ({status})' });
}

export function createThoughtTag(input: { name: string; emoji: string | null }): Promise<ThoughtTagDto> {
  return appFetchJson<ThoughtTagDto>(TAGS_PATH, {
    method: 'POST',
    json: { name: input.name, emoji: input.emoji },
    errorFallback: '创建标签失败 ({status})',
  });
}

export function updateThoughtTag(id: string, patch: ThoughtTagPatch): Promise<ThoughtTagDto> {
  return appFetchJson<ThoughtTagDto>(`${TAGS_PATH}/${encodeURIComponent(id)}`, {
    method: 'PATCH',
    json: patch,
    errorFallback: '更新标签失败 ({status})',
  });
}

export async function deleteThoughtTag(id: string): Promise<void> {
  await appFetchJson(`${TAGS_PATH}/${encodeURIComponent(id)}`, {
    method: 'DELETE',
    errorFallback: '删除标签失败 ({status})',
  });
}

/** Sends every tag id in the new order; answers the whole list as the service now has it. */
export function reorderThoughtTags(ids: readonly string[]): Promise<ThoughtTagDto[]> {
  return appFetchJson<ThoughtTagDto[]>(`${TAGS_PATH}/reorder`, {
    method: 'PUT',
    json: { ids },
    errorFallback: '标签排序失败 ({status})',
  });
}
