import { act, renderHook, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { FetchThoughtsParams, ThoughtDto, ThoughtListPageDto } from '../../lib/app/api/thoughtsApi';
import { deferred } from '../../testing/fakeFetch';
import { useThoughtPages } from './useThoughtPages';

const thought = (id: string) => ({ id }) as ThoughtDto;

describe('useThoughtPages', () => {
  it('drops a further page of the old list that arrives after the filters changed', async () => {
    const calls: { params: FetchThoughtsParams; answer: ReturnType<typeof deferred<ThoughtListPageDto>> }[] = [];
    const load = (params: FetchThoughtsParams) => {
      const answer = deferred<ThoughtListPageDto>();
      calls.push({ params, answer });
      return answer.promise;
    };
    const { result, rerender } = renderHook(
      ({ tagId }: { tagId: string | null }) => useThoughtPages(load, { archived: false, tagId }, { enabled: true }),
      { initialProps: { tagId: null as string | null } },
    );
    await act(async () => calls[0].answer.resolve({ items: [thought('a')], nextCursor: 'c1' }));
    expect(result.current.items.map((t) => t.id)).toEqual(['a']);

    act(() => result.current.loadMore());
    // a second request for the same further page is not sent while the first is out
    act(() => result.current.loadMore());
    expect(calls).toHaveLength(2);
    expect(calls[1].params).toMatchObject({ cursor: 'c1', limit: 15 });

    rerender({ tagId: 't1' });
    expect(calls).toHaveLength(3);
    await act(async () => calls[2].answer.resolve({ items: [thought('tagged')], nextCursor: null }));
    await act(async () => calls[1].answer.resolve({ items: [thought('old-page')], nextCursor: 'c2' }));
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current.items.map((t) => t.id)).toEqual(['tagged']);
    expect(result.current.nextCursor).toBeNull();
  });
});
