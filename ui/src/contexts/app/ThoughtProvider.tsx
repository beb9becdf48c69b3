// The thoughts store: the signed-in user's thought tags in the user's order and the writing statistics.
// Lists of thoughts are not kept here; screens load them page by page through `loadThoughts`.
import { createContext, useContext, useMemo, useState, type ReactNode } from 'react';
import * as api from '../../lib/app/api/thoughtsApi';
import type {
  FetchThoughtsParams,
  ThoughtDto,
  ThoughtInput,
  ThoughtListPageDto,
  ThoughtPatch,
  ThoughtStatsDto,
  ThoughtTagDto,
  ThoughtTagPatch,
} from '../../lib/app/api/thoughtsApi';
import { useSignedInLoad } from './useSignedInLoad';

export interface ThoughtContextValue {
  ready: boolean;
  /** In the user's order; empty when signed out. */
  tags: ThoughtTagDto[];
  /** Null when signed out or when the last full load failed. */
  stats: ThoughtStatsDto | null;
  reloadStats(): Promise<void>;
  reloadTags(): Promise<void>;
  /** Appends the tag at the end, then reloads the statistics. */
  createTag(name: string, emoji: string | null): Promise<ThoughtTagDto>;
  updateTag(id: string, patch: ThoughtTagPatch): Promise<void>;
  /** Removes the tag here, then reloads the statistics. */
  deleteTag(id: string): Promise<void>;
  /** On failure the tags are reloaded from the service first, then "reorder failed" is raised. */
  reorderTags(ids: string[]): Promise<void>;
  createThought(input: ThoughtInput): Promise<ThoughtDto>;
  updateThought(id: string, patch: ThoughtPatch): Promise<ThoughtDto>;
  archiveThought(id: string): Promise<void>;
  restoreThought(id: string): Promise<void>;
  deleteThought(id: string): Promise<void>;
  /** One page, exactly as the service answers; the store keeps nothing of it. */
  loadThoughts(params: FetchThoughtsParams): Promise<ThoughtListPageDto>;
}

type ThoughtActions = Omit<ThoughtContextValue, 'ready' | 'tags' | 'stats'>;

const ThoughtContext = createContext<ThoughtContextValue | null>(null);

export function ThoughtProvider({ children }: { children: ReactNode }) {
  const [tags, setTags] = useState<ThoughtTagDto[]>([]);
  const [stats, setStats] = useState<ThoughtStatsDto | null>(null);
  const { ready, signedIn, whileSameSession } = useSignedInLoad({
    // tags and statistics together: both are set only when both arrive
    load: () => Promise.all([api.fetchThoughtTags(), api.fetchThoughtStats(api.getTzOffsetMinutes())]),
    onLoaded: ([tagList, statistics]) => {
      setTags(Array.isArray(tagList) ? tagList : []);
      setStats(statistics);
    },
    onFailed: () => {
      setTags([]);
      setStats(null);
    },
    onSignedOut: () => {
      setTags([]);
      setStats(null);
    },
  });

  // every action depends only on the session helpers, which never change: one object serves every render
  const actions = useMemo<ThoughtActions>(() => {
    const reloadStats = async () => {
      if (!signedIn()) return;
      const apply = whileSameSession();
      const statistics = await api.fetchThoughtStats(api.getTzOffsetMinutes());
      apply(() => setStats(statistics));
    };

    const reloadTags = async () => {
      if (!signedIn()) return;
      const apply = whileSameSession();
      const list = await api.fetchThoughtTags();
      apply(() => setTags(Array.isArray(list) ? list : []));
    };

    const reloadAfterThoughtChange = async () => {
      await Promise.all([reloadStats(), reloadTags()]);
    };

    return {
      reloadStats,
      reloadTags,

      async createTag(name: string, emoji: string | null) {
        const apply = whileSameSession();
        const created = await api.createThoughtTag({ name, emoji });
        apply(() => setTags((list) => [...list.filter((t) => t.id !== created.id), created]));
        await reloadStats();
        return created;
      },

      async updateTag(id: string, patch: ThoughtTagPatch) {
        const apply = whileSameSession();
        const updated = await api.updateThoughtTag(id, patch);
        apply(() => setTags((list) => list.map((t) => (t.id === id ? updated : t))));
      },

      async deleteTag(id: string) {
        const apply = whileSameSession();
        await api.deleteThoughtTag(id);
        apply(() => setTags((list) => list.filter((t) => t.id !== id)));
        await reloadStats();
      },

      async reorderTags(ids: string[]) {
        const apply = whileSameSession();
        let list: ThoughtTagDto[];
        try {
          list = await api.reorderThoughtTags(ids);
        } catch {
          // a caller may already show the new order: put the service's order back before reporting
          await reloadTags();
          throw new Error('reorder failed');
        }
        apply(() => setTags(Array.isArray(list) ? list : []));
      },

      async createThought(input: ThoughtInput) {
        const created = await api.createThought(input);
        await reloadAfterThoughtChange();
        return created;
      },

      async updateThought(id: string, patch: ThoughtPatch) {
        const updated = await api.updateThought(id, patch);
        await reloadAfterThoughtChange();
        return updated;
      },

      async archiveThought(id: string) {
        await api.updateThought(id, { archived: true });
        await reloadAfterThoughtChange();
      },

      async restoreThought(id: string) {
        await api.updateThought(id, { archived: false });
        await reloadAfterThoughtChange();
      },

      async deleteThought(id: string) {
        await api.deleteThought(id);
        await reloadAfterThoughtChange();
      },

      loadThoughts: (params: FetchThoughtsParams) => api.fetchThoughts(params),
    };
  }, [signedIn, whileSameSession]);

  const value = useMemo<ThoughtContextValue>(() => ({ ready, tags, stats, ...actions }), [ready, tags, stats, actions]);
  return <ThoughtContext.Provider value={value}>{children}</ThoughtContext.Provider>;
}

export function useThoughts(): ThoughtContextValue {
  const value = useContext(ThoughtContext);
  if (!value) throw new Error('useThoughts must be used within ThoughtProvider');
  return value;
}
