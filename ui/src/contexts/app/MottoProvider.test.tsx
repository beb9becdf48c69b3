import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { describe, expect, it } from 'vitest';
import { type FakeHandler } from '../../testing/fakeFetch';
import { AuthProvider } from './AuthProvider';
import { MottoProvider, useMottos } from './MottoProvider';
import { signInFakeService } from '../../testing/signedInService';

const wrapper = ({ children }: { children: ReactNode }) => (
  <AuthProvider>
    <MottoProvider>{children}</MottoProvider>
  </AuthProvider>
);

const LIST = 'GET /v1/users/me/mottos';
const motto = (id: string) => ({ id, text: `句 ${id}`, author: null, note: null });

function signedIn(handlers: Record<string, FakeHandler>) {
  return signInFakeService({
    ...handlers,
  });
}

async function renderStore() {
  const hook = renderHook(() => useMottos(), { wrapper });
  await waitFor(() => expect(hook.result.current.ready).toBe(true));
  return hook;
}

const ids = (hook: Awaited<ReturnType<typeof renderStore>>) => hook.result.current.items.map((m) => m.id);

describe('MottoProvider', () => {
  it('loads an empty list with priority off, silently, when the service fails', async () => {
    signedIn({ [LIST]: () => ({ status: 500 }) });
    const hook = await renderStore();
    expect(hook.result.current.items).toEqual([]);
    expect(hook.result.current.priorityEnabled).toBe(false);
  });

  it("puts the service's order back when a reorder is refused, then fails with the refusal", async () => {
    let stored = [motto('a'), motto('b')];
    const service = signedIn({
      [LIST]: () => ({ json: { items: stored, priorityEnabled: true } }),
      'PUT /v1/users/me/mottos/reorder': () => ({ status: 409, json: { error: '列表已变化' } }),
    });
    const hook = await renderStore();
    stored = [motto('b'), motto('a'), motto('c')];
    await act(() => expect(hook.result.current.reorderMottos(['b', 'a'])).rejects.toThrow('列表已变化'));
    expect(ids(hook)).toEqual(['b', 'a', 'c']);
    expect(service.to('PUT /v1/users/me/mottos/reorder')[0].body).toBe('{"ids":["b","a"]}');
  });

  it('changes the priority only once the service has taken it', async () => {
    let refuse = true;
    signedIn({
      [LIST]: () => ({ json: { items: [], priorityEnabled: false } }),
      'PATCH /v1/users/me/motto-prefs': () => (refuse ? { status: 500 } : { status: 204 }),
    });
    const hook = await renderStore();
    await act(() => expect(hook.result.current.setPriority(true)).rejects.toThrow('更新座右铭偏好失败 (500)'));
    expect(hook.result.current.priorityEnabled).toBe(false);
    refuse = false;
    await act(() => hook.result.current.setPriority(true));
    expect(hook.result.current.priorityEnabled).toBe(true);
  });
});
