// The motto calls of the service: the user's own sentences, their order and the motto-priority switch.
import { appFetchJson } from './appFetch';

const MOTTOS_PATH = '/v1/users/me/mottos';

export interface MottoDto {
  id: string;
  text: string;
  author: string | null;
  note: string | null;
}

export interface MottoInput {
  text: string;
  author: string | null;
  note: string | null;
}

export type MottoPatch = Partial<MottoInput>;

export interface MottoList {
  items: MottoDto[];
  priorityEnabled: boolean;
}

function requireRecord(body: unknown, message: string): MottoDto {
  if (body === null || typeof body !== 'object' || Array.isArray(body)) throw new Error(message);
  return body as MottoDto;
}

function requireList(body: unknown, message: string): MottoDto[] {
  if (!Array.isArray(body)) throw new Error(message);
  return body as MottoDto[];
}

export async function fetchMottos(): Promise<MottoList> {
  const body = await appFetchJson<{ items?: unknown; priorityEnabled?: unknown } | null>(MOTTOS_PATH, {
    errorFallback: '加载座右铭失败 ({status})',
  });
  return { items: requireList(body?.items, '加载座右铭失败'), priorityEnabled: body?.priorityEnabled === true };
}

export async function createMotto(input: MottoInput): Promise<MottoDto> {
  const body = await appFetchJson<unknown>(MOTTOS_PATH, {
    method: 'POST',
    json: input,
    errorFallback: '创建座右铭失败 ({status})',
  });
  return requireRecord(body, '创建座右铭失败');
}

export async function updateMotto(id: string, patch: MottoPatch): Promise<MottoDto> {
  const body = await appFetchJson<unknown>(`${MOTTOS_PATH}/${encodeURIComponent(id)}`, {
    method: 'PATCH',
    json: patch,
    errorFallback: '更新座右铭失败 ({status})',
  });
  return requireRecord(body, '更新座右铭失败');
}

export async function deleteMotto(id: string): Promise<void> {
  await appFetchJson(`${MOTTOS_PATH}/${encodeURIComponent(id)}`, {
    method: 'DELETE',
    errorFallback: '删除座右铭失败 ({status})',
  });
}

/** Sends every motto id in the new order; answers all mottos as the service now has them. */
export async function reorderMottos(ids: readonly string[]): Promise<MottoDto[]> {
  const body = await appFetchJson<unknown>(`${MOTTOS_PATH}/reorder`, {
    method: 'PUT',
    json: { ids },
    errorFallback: '排序座右铭失败 ({status})',
  });
  return requireList(body, '排序座右铭失败');
}

export async function setMottoPriority(enabled: boolean): Promise<void> {
  await appFetchJson('/v1/users/me/motto-prefs', {
    method: 'PATCH',
    json: { priorityEnabled: enabled },
    errorFallback: '更新座右铭偏好失败 ({status})',
  });
}
