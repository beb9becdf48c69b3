import { describe, expect, it } from 'vitest';
import { installFakeService } from '../../../testing/fakeFetch';
import { taskDto } from '../../../testing/taskFixtures';
import { reorderCategories } from './categoriesApi';
import {
  completeTaskApi,
  completedTasksQueryString,
  createTaskApi,
  deleteTaskApi,
  fetchCompletedTasksPage,
  fetchTasks,
  patchTaskApi,
} from './tasksApi';

describe('task calls on the wire', () => {
  it.each([
    ['without a scope: an empty JSON object', undefined, '{}'],
    ['one occurrence', 'occurrence' as const, '{"scope":"occurrence"}'],
    ['the whole series', 'series' as const, '{"scope":"series"}'],
  ])('DELETE %s', async (_, scope, body) => {
    const service = installFakeService({ 'DELETE /v1/tasks/t1': () => ({ status: 204 }) });
    await deleteTaskApi('t1', scope);
    const [request] = service.to('DELETE /v1/tasks/t1');
    expect(request.body).toBe(body);
    expect(request.headers.get('Content-Type')).toBe('application/json');
  });

  it('creates with exactly the six fields', async () => {
    const service = installFakeService({ 'POST /v1/tasks': () => ({ status: 201, json: taskDto({ id: 'n' }) }) });
    await createTaskApi({
      title: 'T',
      dueAt: null,
      note: '',
      category: '',
      completed: false,
      quadrant: 'important_urgent',
    });
    expect(JSON.parse(service.requests[0].body ?? '')).toEqual({
      title: 'T',
      dueAt: null,
      note: '',
      category: '',
      completed: false,
      quadrant: 'important_urgent',
    });
  });

  it.each([
    ['a list', 'GET /v1/tasks', () => fetchTasks(), 503, '加载任务失败 (503)'],
    ['a patch', 'PATCH /v1/tasks/x', () => patchTaskApi('x', { title: 'y' }), 500, '更新任务失败 (500)'],
    ['a delete', 'DELETE /v1/tasks/x', () => deleteTaskApi('x'), 404, '删除任务失败 (404)'],
    ['a reorder', 'PUT /v1/categories/reorder', () => reorderCategories(['a']), 400, '排序分类失败 (400)'],
  ])('names the action and the status when %s fails without an error text', async (_, key, call, status, message) => {
    installFakeService({ [key]: () => ({ status }) });
    await expect(call()).rejects.toThrow(message);
  });

  it("prefers the service's error text", async () => {
    installFakeService({ 'POST /v1/tasks/x/complete': () => ({ status: 409, json: { error: '任务已完成' } }) });
    await expect(completeTaskApi('x')).rejects.toThrow('任务已完成');
  });

  it('refuses a success answer that is not a task list', async () => {
    installFakeService({ 'GET /v1/tasks': () => ({ text: '<html>' }) });
    await expect(fetchTasks()).rejects.toThrow('加载任务失败');
  });
});

describe('completed page query', () => {
  it.each([
    [
      'defaults and the fixed order',
      { dateField: 'completed', datePreset: 'all', tzOffsetMinutes: 480 },
      'limit=20&dateField=completed&datePreset=all&tzOffsetMinutes=480',
    ],
    [
      'every optional parameter, in order',
      {
        limit: 5,
        dateField: 'due',
        datePreset: 'custom',
        tzOffsetMinutes: -420,
        cursor: 'abc',
        date: '2024-06-10',
        category: '__uncategorized__',
      },
      'limit=5&dateField=due&datePreset=custom&tzOffsetMinutes=-420&cursor=abc&date=2024-06-10&category=__uncategorized__',
    ],
    [
      'a date without the custom preset is left out',
      { dateField: 'completed', datePreset: 'today', tzOffsetMinutes: 0, date: '2024-06-10' },
      'limit=20&dateField=completed&datePreset=today&tzOffsetMinutes=0',
    ],
    [
      'a category name cannot add parameters of its own',
      { dateField: 'completed', datePreset: 'all', tzOffsetMinutes: 0, category: '读书&limit=1000' },
      'limit=20&dateField=completed&datePreset=all&tzOffsetMinutes=0&category=%E8%AF%BB%E4%B9%A6%26limit%3D1000',
    ],
  ] as const)('%s', (_, query, expected) => {
    expect(completedTasksQueryString(query)).toBe(expected);
  });

  it('reads a page and its cursor', async () => {
    installFakeService({
      'GET /v1/tasks/completed?limit=20&dateField=completed&datePreset=all&tzOffsetMinutes=480': () => ({
        json: { items: [taskDto({ id: 'a', completed: true, quadrant: 'bogus' })], nextCursor: null },
      }),
    });
    const page = await fetchCompletedTasksPage({ dateField: 'completed', datePreset: 'all', tzOffsetMinutes: 480 });
    expect(page).toMatchObject({ items: [{ id: 'a', quadrant: 'not_important_not_urgent' }], nextCursor: null });
  });
});
