// The category calls of the service.
import { appFetchJson } from './appFetch';
import type { CategoryDto } from '../rules/categoryColor';

const CATEGORIES_PATH = '/v1/categories';

function requireList(body: unknown, message: string): CategoryDto[] {
  if (!Array.isArray(body)) throw new Error(message);
  return body as CategoryDto[];
}

function requireRecord(body: unknown, message: string): CategoryDto {
  if (body === null || typeof body !== 'object' || Array.isArray(body)) throw new Error(message);
  return body as CategoryDto;
}

/** The user's categories in the user's order. */
export async function fetchCategories(): Promise<CategoryDto[]> {
  const body = await appFetchJson<unknown>(CATEGORIES_PATH, { errorFallback: '加载分类失败 ({status})' });
  return requireList(body, '加载分类失败');
}

export async function createCategory(name: string, color?: string | null): Promise<CategoryDto> {
  const body = await appFetchJson<unknown>(CATEGORIES_PATH, {
    method: 'POST',
    json: color ? { name, color } : { name },
    errorFallback: '创建分类失败 ({status})',
  });
  return requireRecord(body, '创建分类失败');
}

export interface CategoryPatch {
  name?: string;
  color?: string;
}

export async function updateCategory(id: string, patch: CategoryPatch): Promise<CategoryDto> {
  const body = await appFetchJson<unknown>(`${CATEGORIES_PATH}/${id}`, {
    method: 'PATCH',
    json: patch,
    errorFallback: '更新分类失败 ({status})',
  });
  return requireRecord(body, '更新分类失败');
}

export async function deleteCategory(id: string): Promise<void> {
  await appFetchJson(`${CATEGORIES_PATH}/${id}`, { method: 'DELETE', errorFallback: '删除分类失败 ({status})' });
}

/** Sends every category id in the new order; answers the whole list as the service now has it. */
export async function reorderCategories(ids: readonly string[]): Promise<CategoryDto[]> {
  const body = await appFetchJson<unknown>(`${CATEGORIES_PATH}/reorder`, {
    method: 'PUT',
    json: { ids },
    errorFallback: '排序分类失败 ({status})',
  });
  return requireList(body, '排序分类失败');
}
