// The mottos store: the signed-in user's own sentences in the user's order, and whether the daily quote
// prefers them over the service's library. Load failures are silent (an empty list); every other failure
// reaches the caller.
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';
import {
  createMotto,
  deleteMotto,
  fetchMottos,
  reorderMottos as reorderMottosApi,
  setMottoPriority,
  updateMotto,
  type MottoDto,
  type MottoInput,
  type MottoList,
  type MottoPatch,
} from '../../lib/app/api/mottosApi';
import { useSignedInLoad } from './useSignedInLoad';

export interface MottoContextValue {
  ready: boolean;
  /** In the user's order. */
  items: MottoDto[];
  priorityEnabled: boolean;
  /** Does nothing when signed out. */
  reloadMottos(): Promise<void>;
  /** Appends the created motto at the end. */
  addMotto(input: MottoInput): Promise<MottoDto>;
  editMotto(id: string, patch: MottoPatch): Promise<MottoDto>;
  removeMotto(id: string): Promise<void>;
  /**
   * Saves a new order (every id). On failure the list is reloaded from the service first, so a view that
   * already showed the new order falls back to the truth, then the error is raised.
   */
  reorderMottos(ids: string[]): Promise<void>;
  /** `priorityEnabled` changes only once the service has taken it. */
  setPriority(enabled: boolean): Promise<void>;
}

const EMPTY: MottoList = { items: [], priorityEnabled: false };

const MottoContext = createContext<MottoContextValue | null>(null);

export function MottoProvider({ children }: { children: ReactNode }) {
  const [items, setItems] = useState<MottoDto[]>([]);
  const [priorityEnabled, setPriorityEnabled] = useState(false);
  const applyList = useCallback((list: MottoList) => {
    setItems(list.items);
    setPriorityEnabled(list.priorityEnabled);
  }, []);
  const { ready, signedIn, whileSameSession } = useSignedInLoad({
    load: fetchMottos,
    onLoaded: applyList,
    onFailed: () => applyList(EMPTY),
    onSignedOut: () => applyList(EMPTY),
  });

  const reloadMottos = useCallback(async () => {
    if (!signedIn()) return;
    const apply = whileSameSession();
    const list = await fetchMottos();
    apply(() => applyList(list));
  }, [signedIn, whileSameSession, applyList]);

  const addMotto = useCallback(
    async (input: MottoInput) => {
      const apply = whileSameSession();
      const created = await createMotto(input);
      apply(() => setItems((list) => [...list.filter((m) => m.id !== created.id), created]));
      return created;
    },
    [whileSameSession],
  );

  const editMotto = useCallback(
    async (id: string, patch: MottoPatch) => {
      const apply = whileSameSession();
      const updated = await updateMotto(id, patch);
      apply(() => setItems((list) => list.map((m) => (m.id === id ? updated : m))));
      return updated;
    },
    [whileSameSession],
  );

  const removeMotto = useCallback(
    async (id: string) => {
      const apply = whileSameSession();
      await deleteMotto(id);
      apply(() => setItems((list) => list.filter((m) => m.id !== id)));
    },
    [whileSameSession],
  );

  const reorderMottos = useCallback(
    async (ids: string[]) => {
      const apply = whileSameSession();
      let list: MottoDto[];
      try {
        list = await reorderMottosApi(ids);
      } catch (err) {
        // a caller may already show the new order: put the service's order back, then report the refusal
        const truth = await fetchMottos().catch(() => null);
        if (truth) apply(() => applyList(truth));
        throw err;
      }
      apply(() => setItems(list));
    },
    [whileSameSession, applyList],
  );

  const setPriority = useCallback(
    async (enabled: boolean) => {
      const apply = whileSameSession();
      await setMottoPriority(enabled);
      apply(() => setPriorityEnabled(enabled));
    },
    [whileSameSession],
  );

  const value = useMemo<MottoContextValue>(
    () => ({
      ready,
      items,
      priorityEnabled,
      reloadMottos,
      addMotto,
      editMotto,
      removeMotto,
      reorderMottos,
      setPriority,
    }),
    [ready, items, priorityEnabled, reloadMottos, addMotto, editMotto, removeMotto, reorderMottos, setPriority],
  );
  return <MottoContext.Provider value={value}>{children}</MottoContext.Provider>;
}

export function useMottos(): MottoContextValue {
  const value = useContext(MottoContext);
  if (!value) throw new Error('useMottos must be used within MottoProvider');
  return value;
}
