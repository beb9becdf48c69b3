import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { describe, expect, it } from 'vitest';
import type { TaskDto } from '../../lib/app/rules/taskRecord';
import { deferred, installFakeService, type FakeHandler } from '../../testing/fakeFetch';
import { taskDto } from '../../testing/taskFixtures';
import { AuthProvider, useAuth } from './AuthProvider';
import { TaskProvider, useTasks } from './TaskProvider';
import { signInFakeService } from '../../testing/signedInService';

const wrapper = ({ children }: { children: ReactNode }) => (
  <AuthProvider>
    <TaskProvider>{children}</TaskProvider>
  </AuthProvider>
);

const LIST = 'GET /v1/tasks';

function signedIn(handlers: Record<string, FakeHandler>) {
  return signInFakeService({
    'POST /v1/auth/logout': () => ({ status: 204 }),
    ...handlers,
  });
}

async function renderStore() {
  const hook = renderHook(() => ({ store: useTasks(), auth: useAuth() }), { wrapper });
  await waitFor(() => expect(hook.result.current.store.ready).toBe(true));
  return hook;
}

type Hook = Awaited<ReturnType<typeof renderStore>>;
const listed = (hook: Hook) => hook.result.current.store.tasks.map((t) => `${t.id}${t.completed ? '✓' : ''}`);

describe('TaskProvider loading', () => {
  it('loads the list when signed in, normalising each record', async () => {
    signedIn({
      [LIST]: () => ({ json: [taskDto({ id: 'a', quadrant: 'weird' }), taskDto({ id: 'b', completed: true })] }),
    });
    const hook = await renderStore();
    expect(listed(hook)).toEqual(['a', 'b✓']);
    expect(hook.result.current.store.tasks[0]).toMatchObject({ quadrant: 'not_important_not_urgent', seriesId: null });
  });

  it('is empty without a request when signed out', async () => {
    const service = installFakeService({});
    const hook = await renderStore();
    expect(hook.result.current.store.tasks).toEqual([]);
    expect(service.requests).toHaveLength(0);
    await act(() => hook.result.current.store.reloadTasks());
    expect(service.requests).toHaveLength(0);
  });

  it.each<[string, FakeHandler, string]>([
    ['an error text', () => ({ status: 500, json: { error: '服务暂不可用' } }), '服务暂不可用'],
    ['no error text', () => ({ status: 502 }), '加载任务失败 (502)'],
  ])('shows a failed load with %s', async (_, handler, message) => {
    signedIn({ [LIST]: handler });
    const hook = await renderStore();
    expect(hook.result.current.store.loadError).toBe(message);
    expect(hook.result.current.store.tasks).toEqual([]);
  });

  it('never turns an ended session into a load error', async () => {
    signedIn({ [LIST]: () => ({ status: 401 }), 'POST /v1/auth/refresh': () => ({ status: 401 }) });
    const hook = renderHook(() => ({ store: useTasks(), auth: useAuth() }), { wrapper });
    await waitFor(() => expect(hook.result.current.auth.isAuthenticated).toBe(false));
    await waitFor(() => expect(hook.result.current.store.ready).toBe(true));
    expect(hook.result.current.store.loadError).toBeNull();
  });

  it('discards a load that a sign-out overtook', async () => {
    const held = deferred<{ json: TaskDto[] }>();
    signedIn({ [LIST]: () => held.promise });
    const hook = renderHook(() => ({ store: useTasks(), auth: useAuth() }), { wrapper });
    await waitFor(() => expect(hook.result.current.auth.isAuthenticated).toBe(true));
    await act(() => hook.result.current.auth.signOut());
    await act(async () => held.resolve({ json: [taskDto({ id: 'stale' })] }));
    expect(hook.result.current.store.tasks).toEqual([]);
    expect(hook.result.current.store.ready).toBe(true);
  });

  it('clears the error and applies the list on a successful reload', async () => {
    let fail = true;
    signedIn({ [LIST]: () => (fail ? { status: 500 } : { json: [taskDto({ id: 'a' })] }) });
    const hook = await renderStore();
    expect(hook.result.current.store.loadError).toBe('加载任务失败 (500)');
    fail = false;
    await act(() => hook.result.current.store.reloadTasks());
    expect(hook.result.current.store.loadError).toBeNull();
    expect(listed(hook)).toEqual(['a']);
  });

  it('raises a failed reload after setting the error', async () => {
    let fail = false;
    signedIn({ [LIST]: () => (fail ? { status: 503 } : { json: [taskDto({ id: 'a' })] }) });
    const hook = await renderStore();
    fail = true;
    await act(() => expect(hook.result.current.store.reloadTasks()).rejects.toThrow('加载任务失败 (503)'));
    expect(hook.result.current.store.loadError).toBe('加载任务失败 (503)');
  });
});

describe('TaskProvider changes', () => {
  it('puts a created task in front and defaults its quadrant', async () => {
    const service = signedIn({
      [LIST]: () => ({ json: [taskDto({ id: 'old' })] }),
      'POST /v1/tasks': () => ({ status: 201, json: taskDto({ id: 'new' }) }),
    });
    const hook = await renderStore();
    await act(() =>
      hook.result.current.store.addTask({ title: 'x', dueAt: null, note: '', category: '', completed: false }),
    );
    expect(listed(hook)).toEqual(['new', 'old']);
    expect(JSON.parse(service.to('POST /v1/tasks')[0].body ?? '').quadrant).toBe('not_important_not_urgent');
  });

  it('patches only the fields given and applies the answer', async () => {
    const service = signedIn({
      [LIST]: () => ({ json: [taskDto({ id: 'a', title: 'old' })] }),
      'PATCH /v1/tasks/a': () => ({ json: taskDto({ id: 'a', title: 'new' }) }),
    });
    const hook = await renderStore();
    await act(() => hook.result.current.store.updateTask('a', { title: 'new', note: undefined }));
    expect(service.to('PATCH /v1/tasks/a')[0].body).toBe('{"title":"new"}');
    expect(hook.result.current.store.tasks[0].title).toBe('new');
  });

  it.each<[string, string, FakeHandler, string[]]>([
    [
      'a one-off task is completed in place',
      'a',
      () => ({ json: { task: taskDto({ id: 'a', completed: true }), nextTask: null } }),
      ['a✓', 's1'],
    ],
    [
      'the next occurrence of a series shows at once',
      's1',
      () => ({
        json: {
          task: taskDto({ id: 's1', completed: true, seriesId: 's' }),
          nextTask: taskDto({ id: 's2', seriesId: 's' }),
        },
      }),
      ['s2', 'a', 's1✓'],
    ],
  ])('toggleComplete: %s', async (_, id, handler, expected) => {
    signedIn({
      [LIST]: () => ({ json: [taskDto({ id: 'a' }), taskDto({ id: 's1', seriesId: 's' })] }),
      [`POST /v1/tasks/${id}/complete`]: handler,
    });
    const hook = await renderStore();
    await act(() => hook.result.current.store.toggleComplete(id));
    expect(listed(hook)).toEqual(expected);
  });

  it('reopens a completed task with a patch of completed alone', async () => {
    const service = signedIn({
      [LIST]: () => ({ json: [taskDto({ id: 'a', completed: true })] }),
      'PATCH /v1/tasks/a': () => ({ json: taskDto({ id: 'a', completed: false }) }),
    });
    const hook = await renderStore();
    await act(() => hook.result.current.store.toggleComplete('a'));
    expect(service.to('PATCH /v1/tasks/a')[0].body).toBe('{"completed":false}');
    expect(listed(hook)).toEqual(['a']);
  });

  it.each([
    ['listed: replaced where it is', ['b', 'a✓'], ['b', 'a']],
    ['older history, not listed: put in front', ['b'], ['a', 'b']],
  ])('reopens an archived task by id when %s', async (_, before, after) => {
    const service = signedIn({
      [LIST]: () => ({ json: before.map((id) => taskDto({ id: id[0], completed: id.endsWith('✓') })) }),
      'PATCH /v1/tasks/a': () => ({ json: taskDto({ id: 'a', completed: false }) }),
    });
    const hook = await renderStore();
    expect(listed(hook)).toEqual(before);
    await act(() => hook.result.current.store.reopenTask('a'));
    expect(service.to('PATCH /v1/tasks/a')[0].body).toBe('{"completed":false}');
    expect(listed(hook)).toEqual(after);
  });

  it('refuses to toggle a task that is not in the list and sends nothing', async () => {
    const service = signedIn({ [LIST]: () => ({ json: [] }) });
    const hook = await renderStore();
    await act(() => expect(hook.result.current.store.toggleComplete('ghost')).rejects.toThrow('任务不在列表中'));
    expect(service.requests.filter((r) => r.path.startsWith('/v1/tasks/'))).toHaveLength(0);
  });

  it.each<[string, (hook: Hook) => Promise<unknown>, string]>([
    ['a failed completion', (h) => h.result.current.store.toggleComplete('a'), 'POST /v1/tasks/a/complete'],
    ['a failed delete', (h) => h.result.current.store.removeTask('a', 'occurrence'), 'DELETE /v1/tasks/a'],
    ['a failed edit', (h) => h.result.current.store.updateTask('a', { title: 'x' }), 'PATCH /v1/tasks/a'],
  ])('%s raises its error and leaves the list as it was', async (_, run, key) => {
    signedIn({
      [LIST]: () => ({ json: [taskDto({ id: 'a' })] }),
      [key]: () => ({ status: 500, json: { error: '不行' } }),
    });
    const hook = await renderStore();
    const before = hook.result.current.store.tasks;
    await act(() => expect(run(hook)).rejects.toThrow('不行'));
    expect(hook.result.current.store.tasks).toBe(before);
  });

  it('merges an answer into the list as it is when the answer arrives', async () => {
    const held = deferred<{ json: unknown }>();
    signedIn({
      [LIST]: () => ({ json: [taskDto({ id: 'a' }), taskDto({ id: 'b' })] }),
      'POST /v1/tasks/a/complete': () => held.promise,
      'DELETE /v1/tasks/b': () => ({ status: 204 }),
    });
    const hook = await renderStore();
    let completing!: Promise<void>;
    act(() => {
      completing = hook.result.current.store.toggleComplete('a');
    });
    await act(() => hook.result.current.store.removeTask('b'));
    await act(async () => {
      held.resolve({ json: { task: taskDto({ id: 'a', completed: true }) } });
      await completing;
    });
    expect(listed(hook)).toEqual(['a✓']);
  });
});
