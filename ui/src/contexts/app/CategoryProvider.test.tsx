import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { describe, expect, it } from 'vitest';
import { type FakeHandler } from '../../testing/fakeFetch';
import { category } from '../../testing/taskFixtures';
import { AuthProvider } from './AuthProvider';
import { CategoryProvider, useCategories } from './CategoryProvider';
import { signInFakeService } from '../../testing/signedInService';

const wrapper = ({ children }: { children: ReactNode }) => (
  <AuthProvider>
    <CategoryProvider>{children}</CategoryProvider>
  </AuthProvider>
);

const LIST = 'GET /v1/categories';
const REORDER = 'PUT /v1/categories/reorder';

function signedIn(handlers: Record<string, FakeHandler>) {
  return signInFakeService({
    ...handlers,
  });
}

async function renderStore() {
  const hook = renderHook(() => useCategories(), { wrapper });
  await waitFor(() => expect(hook.result.current.ready).toBe(true));
  return hook;
}

const names = (hook: Awaited<ReturnType<typeof renderStore>>) => hook.result.current.categories.map((c) => c.name);
const STORED = [category('1', '工作', '#FA5151'), category('2', '学习')];

describe('CategoryProvider', () => {
  it.each<[string, FakeHandler]>([
    ['an error answer', () => ({ status: 500 })],
    ['a body that is not a list', () => ({ json: { error: 'x' } })],
  ])('loads an empty list silently on %s', async (_, handler) => {
    signedIn({ [LIST]: handler });
    const hook = await renderStore();
    expect(hook.result.current.categories).toEqual([]);
  });

  it('colours names from the current list, and unknown names by their hash', async () => {
    signedIn({ [LIST]: () => ({ json: STORED }) });
    const hook = await renderStore();
    expect(hook.result.current.categoryColor('工作')).toBe('#FA5151');
    expect(hook.result.current.categoryColor('ba')).toBe('#FF9800');
  });

  it('appends a created category and sends the colour only when given', async () => {
    const service = signedIn({
      [LIST]: () => ({ json: STORED }),
      'POST /v1/categories': () => ({ status: 201, json: category('3', '家') }),
    });
    const hook = await renderStore();
    await act(async () => {
      await hook.result.current.addCategory('家');
    });
    expect(names(hook)).toEqual(['工作', '学习', '家']);
    expect(service.to('POST /v1/categories')[0].body).toBe('{"name":"家"}');
  });

  it('takes the order the service answers with', async () => {
    const service = signedIn({ [LIST]: () => ({ json: STORED }), [REORDER]: () => ({ json: [STORED[1], STORED[0]] }) });
    const hook = await renderStore();
    await act(() => hook.result.current.reorderCategories(['2', '1']));
    expect(names(hook)).toEqual(['学习', '工作']);
    expect(service.to(REORDER)[0].body).toBe('{"ids":["2","1"]}');
  });

  it('ends a failed reorder with the list as the service has it, then raises the reorder error', async () => {
    let serviceOrder = STORED;
    signedIn({
      [LIST]: () => ({ json: serviceOrder }),
      [REORDER]: () => ({ status: 400, json: { error: '排序无效' } }),
    });
    const hook = await renderStore();
    serviceOrder = [category('2', '学习'), category('1', '工作'), category('9', '别处新建')];
    await act(() => expect(hook.result.current.reorderCategories(['2', '1'])).rejects.toThrow('排序无效'));
    expect(names(hook)).toEqual(['学习', '工作', '别处新建']);
  });

  it('raises the reload error when the resynchronising reload fails too', async () => {
    let listFails = false;
    signedIn({
      [LIST]: () => (listFails ? { status: 503 } : { json: STORED }),
      [REORDER]: () => ({ status: 500 }),
    });
    const hook = await renderStore();
    listFails = true;
    await act(() => expect(hook.result.current.reorderCategories(['2', '1'])).rejects.toThrow('加载分类失败 (503)'));
    expect(names(hook)).toEqual(['工作', '学习']);
  });
});
