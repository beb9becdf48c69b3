import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { describe, expect, it } from 'vitest';
import { fetchThoughts, type ThoughtStatsDto, type ThoughtTagDto } from '../../lib/app/api/thoughtsApi';
import { deferred, installFakeService, type FakeHandler } from '../../testing/fakeFetch';
import { signInFakeService } from '../../testing/signedInService';
import { AuthProvider, useAuth } from './AuthProvider';
import { ThoughtProvider, useThoughts } from './ThoughtProvider';

const wrapper = ({ children }: { children: ReactNode }) => (
  <AuthProvider>
    <ThoughtProvider>{children}</ThoughtProvider>
  </AuthProvider>
);

const TAGS = 'GET /v1/thought-tags';
const STATS = 'GET /v1/thoughts/stats';
const tag = (id: string, name: string, emoji: string | null = null): ThoughtTagDto => ({ id, name, emoji });
const STORED = [tag('1', '读书', '📚'), tag('2', '工作')];
const STATS_BODY: ThoughtStatsDto = { noteCount: 3, heatmap: [{ localDate: '2026-03-01', count: 3 }] };

function signedIn(handlers: Record<string, FakeHandler>) {
  return signInFakeService({
    'POST /v1/auth/logout': () => ({ status: 204 }),
    [TAGS]: () => ({ json: STORED }),
    [STATS]: () => ({ json: STATS_BODY }),
    ...handlers,
  });
}

async function renderStore() {
  const hook = renderHook(() => ({ store: useThoughts(), auth: useAuth() }), { wrapper });
  await waitFor(() => expect(hook.result.current.store.ready).toBe(true));
  return hook;
}

const tagNames = (hook: Awaited<ReturnType<typeof renderStore>>) => hook.result.current.store.tags.map((t) => t.name);

describe('ThoughtProvider', () => {
  it('loads the tags and the statistics with the current offset', async () => {
    const service = signedIn({});
    const hook = await renderStore();
    expect(tagNames(hook)).toEqual(['读书', '工作']);
    expect(hook.result.current.store.stats).toEqual(STATS_BODY);
    expect(service.requests.find((r) => r.path.startsWith('/v1/thoughts/stats'))?.path).toBe(
      '/v1/thoughts/stats?tzOffsetMinutes=480',
    );
  });

  it('is empty, ready and silent when signed out', async () => {
    const service = installFakeService({});
    const hook = await renderStore();
    await act(async () => {
      await hook.result.current.store.reloadTags();
      await hook.result.current.store.reloadStats();
    });
    expect(hook.result.current.store.tags).toEqual([]);
    expect(hook.result.current.store.stats).toBeNull();
    expect(service.requests.filter((r) => r.path.includes('thought'))).toHaveLength(0);
  });

  it('is empty and ready when either half of the full load fails', async () => {
    signedIn({ [STATS]: () => ({ status: 500 }) });
    const hook = await renderStore();
    expect(hook.result.current.store.tags).toEqual([]);
    expect(hook.result.current.store.stats).toBeNull();
  });

  it('applies nothing of a full load that a sign-out overtook, not even ready', async () => {
    const held = deferred<{ json: unknown }>();
    signedIn({ [TAGS]: () => held.promise });
    const hook = renderHook(() => ({ store: useThoughts(), auth: useAuth() }), { wrapper });
    await waitFor(() => expect(hook.result.current.auth.isAuthenticated).toBe(true));
    expect(hook.result.current.store.ready).toBe(false);
    await act(() => hook.result.current.auth.signOut());
    await waitFor(() => expect(hook.result.current.store.ready).toBe(true));
    await act(async () => held.resolve({ json: [tag('x', '别人的')] }));
    expect(hook.result.current.store.tags).toEqual([]);
    expect(hook.result.current.store.stats).toBeNull();
  });

  it('appends a created tag without reloading the list, and reloads only the statistics on delete', async () => {
    const service = signedIn({
      'POST /v1/thought-tags': () => ({ status: 201, json: tag('3', '生活', '🌱') }),
      'DELETE /v1/thought-tags/1': () => ({ status: 204 }),
    });
    const hook = await renderStore();
    const before = service.to(TAGS).length;
    await act(async () => {
      await hook.result.current.store.createTag('生活', '🌱');
    });
    expect(tagNames(hook)).toEqual(['读书', '工作', '生活']);
    expect(service.to('POST /v1/thought-tags')[0].body).toBe('{"name":"生活","emoji":"🌱"}');
    await act(() => hook.result.current.store.deleteTag('1'));
    expect(tagNames(hook)).toEqual(['工作', '生活']);
    expect(service.to(TAGS).length).toBe(before);
    expect(service.requests.filter((r) => r.path.startsWith('/v1/thoughts/stats'))).toHaveLength(3);
  });

  it('puts the service order back and fails with "reorder failed" when a reorder is refused', async () => {
    let stored = STORED;
    const service = signedIn({
      [TAGS]: () => ({ json: stored }),
      'PUT /v1/thought-tags/reorder': () => {
        // the service changed meanwhile: the reload must show its list, not the one the store had
        stored = [STORED[1], STORED[0]];
        return { status: 409, json: { error: '标签已变化' } };
      },
    });
    const hook = await renderStore();
    let failure: unknown;
    await act(async () => {
      failure = await hook.result.current.store.reorderTags(['2', '1']).catch((err: unknown) => err);
    });
    expect((failure as Error).message).toBe('reorder failed');
    expect(tagNames(hook)).toEqual(['工作', '读书']);
    expect(service.to(TAGS)).toHaveLength(2);
  });

  it('archives through the update call, then reloads statistics and tags together', async () => {
    const service = signedIn({
      'PATCH /v1/thoughts/t1': () => ({ json: { id: 't1' } }),
    });
    const hook = await renderStore();
    await act(() => hook.result.current.store.archiveThought('t1'));
    expect(service.to('PATCH /v1/thoughts/t1')[0].body).toBe('{"archived":true}');
    expect(service.to(TAGS)).toHaveLength(2);
  });

  it('fails a thought change whose reload fails, after the change was stored', async () => {
    let statsFail = false;
    const service = signedIn({
      'POST /v1/thoughts': () => ({ status: 201, json: { id: 't1' } }),
      [STATS]: () => (statsFail ? { status: 503 } : { json: STATS_BODY }),
    });
    const hook = await renderStore();
    statsFail = true;
    await expect(
      act(() => hook.result.current.store.createThought({ bodyHtml: '<p>x</p>', tagIds: [] })),
    ).rejects.toThrow('加载统计失败 (503)');
    expect(service.to('POST /v1/thoughts')).toHaveLength(1);
  });

  it('refuses to be used outside its provider', () => {
    expect(() => renderHook(() => useThoughts())).toThrow('useThoughts must be used within ThoughtProvider');
  });
});

describe('thought calls', () => {
  it.each<[string, Parameters<typeof fetchThoughts>[0], string]>([
    ['no parameters', {}, 'archived=0&limit=20&tzOffsetMinutes=480'],
    [
      'every parameter',
      { archived: true, limit: 15, tzOffsetMinutes: -420, localDate: '2026-03-01', tagId: 't 1', cursor: 'c/2' },
      'archived=1&limit=15&tzOffsetMinutes=-420&localDate=2026-03-01&tagId=t+1&cursor=c%2F2',
    ],
    ['an empty cursor', { cursor: '' }, 'archived=0&limit=20&tzOffsetMinutes=480'],
    ['a null cursor', { cursor: null, archived: false }, 'archived=0&limit=20&tzOffsetMinutes=480'],
  ])('asks for a page with %s in the service order', async (_, params, query) => {
    const service = installFakeService({ 'GET /v1/thoughts': () => ({ json: { items: [], nextCursor: null } }) });
    await fetchThoughts(params);
    expect(service.requests[0].path).toBe(`/v1/thoughts?${query}`);
  });

  it('answers null for an empty success body, and the fallback with the status for a blank error', async () => {
    installFakeService({
      'GET /v1/thoughts': () => ({ status: 200 }),
      'DELETE /v1/thought-tags/9': () => ({ status: 404, json: { error: '  ' } }),
    });
    expect(await fetchThoughts({})).toBeNull();
    const { deleteThoughtTag } = await import('../../lib/app/api/thoughtsApi');
    await expect(deleteThoughtTag('9')).rejects.toThrow('删除标签失败 (404)');
  });
});
