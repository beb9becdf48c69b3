// A list of thoughts loaded page by page. Each first-page load starts a new list; a page still on its way for
// an older list is dropped when it arrives, so it never joins the new one.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { FetchThoughtsParams, ThoughtDto, ThoughtListPageDto } from '../../lib/app/api/thoughtsApi';
import { formatAppUserError, isAppSessionExpired } from '../../lib/app/api/apiErrors';

export const THOUGHT_PAGE_SIZE = 15;

export interface ThoughtPages {
  items: ThoughtDto[];
  nextCursor: string | null;
  loading: boolean;
  loadingMore: boolean;
  error: string | null;
  /** Loads the first page again with the current query. */
  reload(): void;
  /** Appends the next page; ignored while any page is loading or when there is none. */
  loadMore(): void;
}

type Query = Omit<FetchThoughtsParams, 'cursor' | 'limit'>;

export function useThoughtPages(
  load: (params: FetchThoughtsParams) => Promise<ThoughtListPageDto>,
  query: Query,
  options: { enabled: boolean; refreshKey?: number; onError?: (message: string) => void },
): ThoughtPages {
  const [state, setState] = useState({
    items: [] as ThoughtDto[],
    nextCursor: null as string | null,
    loading: true,
    loadingMore: false,
    error: null as string | null,
  });
  // the generation of the list on screen: each first-page load starts a new one
  const list = useRef({ generation: 0 });
  const busy = useRef({ first: false, more: false });
  const cursor = useRef<string | null>(null);
  const { archived, localDate, tagId } = query;
  const { enabled, refreshKey } = options;
  const onError = useRef(options.onError);
  useEffect(() => {
    onError.current = options.onError;
  }, [options.onError]);

  const fail = useCallback((err: unknown) => {
    if (isAppSessionExpired(err)) return null;
    const message = formatAppUserError(err) || '加载失败';
    onError.current?.(message);
    return message;
  }, []);

  const reload = useCallback(() => {
    const mine = ++list.current.generation;
    busy.current = { first: true, more: false };
    setState({ items: [], nextCursor: null, loading: true, loadingMore: false, error: null });
    load({ archived, localDate, tagId, limit: THOUGHT_PAGE_SIZE })
      .then((page) => {
        if (mine !== list.current.generation) return;
        cursor.current = page?.nextCursor ?? null;
        setState({
          items: page?.items ?? [],
          nextCursor: cursor.current,
          loading: false,
          loadingMore: false,
          error: null,
        });
      })
      .catch((err: unknown) => {
        if (mine !== list.current.generation) return;
        const message = fail(err);
        setState((s) => ({ ...s, loading: false, error: message }));
      })
      .finally(() => {
        if (mine === list.current.generation) busy.current.first = false;
      });
  }, [load, archived, localDate, tagId, fail]);

  const loadMore = useCallback(() => {
    const from = cursor.current;
    if (!from || busy.current.first || busy.current.more) return;
    const mine = list.current.generation;
    busy.current.more = true;
    setState((s) => ({ ...s, loadingMore: true }));
    load({ archived, localDate, tagId, limit: THOUGHT_PAGE_SIZE, cursor: from })
      .then((page) => {
        if (mine !== list.current.generation) return;
        cursor.current = page?.nextCursor ?? null;
        setState((s) => ({
          ...s,
          items: [...s.items, ...(page?.items ?? [])],
          nextCursor: cursor.current,
          loadingMore: false,
        }));
      })
      .catch((err: unknown) => {
        if (mine !== list.current.generation) return;
        const message = fail(err);
        setState((s) => ({ ...s, loadingMore: false, error: message }));
      })
      .finally(() => {
        if (mine === list.current.generation) busy.current.more = false;
      });
  }, [load, archived, localDate, tagId, fail]);

  useEffect(() => {
    if (!enabled) return undefined;
    const state = list.current;
    reload();
    return () => {
      state.generation++;
    };
  }, [enabled, reload, refreshKey]);

  return { ...state, reload, loadMore };
}
