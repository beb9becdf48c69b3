// The navigation preferences store: which sidebar entries show and in which order, saved per user on the
// service. Saves are optimistic: the sidebar changes at once and rolls back when the service refuses.
import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from 'react';
import { isHostRuntime } from '../../lib/app/host/hostBridge';
import { moveCategoryIds } from '../../lib/app/rules/listReorder';
import {
  applyNavPrefsRecord,
  canHideNavKey,
  defaultNavPrefs,
  NAV_ITEMS,
  reorderNavKeysInFullOrder,
  settingsNavKeys,
  visibleNavKeys,
  type AppNavKey,
  type NavItemMeta,
  type NavPrefsState,
} from '../../lib/app/rules/navCatalog';
import { fetchNavPrefs, resetNavPrefs, saveNavPrefs } from '../../lib/app/api/navPrefsApi';
import { useSignedInLoad } from './useSignedInLoad';

export interface NavPreferencesContextValue {
  ready: boolean;
  /** Every catalogue key exactly once. */
  navOrder: AppNavKey[];
  hiddenKeys: AppNavKey[];
  /** The entries the settings dialog lists, in order. */
  settingsNavItems: NavItemMeta[];
  /** The sidebar's entries, in order. */
  visibleNavItems: NavItemMeta[];
  visibleCount: number;
  totalSettingsCount: number;
  updateOrder(order: AppNavKey[]): Promise<void>;
  /** Moves `active` onto the place of `over` within `reorderableKeys`, then saves the full order. */
  reorderNavItems(reorderableKeys: AppNavKey[], active: AppNavKey, over: AppNavKey | null | undefined): Promise<void>;
  /** False (and nothing sent) when hiding would leave no settings entry visible. */
  setNavHidden(key: AppNavKey, hidden: boolean): Promise<boolean>;
  resetToDefault(): Promise<void>;
}

const NavPreferencesContext = createContext<NavPreferencesContextValue | null>(null);

function sameOrder(a: readonly AppNavKey[], b: readonly AppNavKey[]): boolean {
  return a.length === b.length && a.every((key, i) => key === b[i]);
}

export function NavPreferencesProvider({ children }: { children: ReactNode }) {
  const [prefs, setPrefsState] = useState<NavPrefsState>(defaultNavPrefs);
  // operations read and roll back from here, not from a render's closure, so overlapping saves see each other
  const prefsRef = useRef(prefs);
  const setPrefs = useCallback((next: NavPrefsState) => {
    prefsRef.current = next;
    setPrefsState(next);
  }, []);

  const { ready } = useSignedInLoad({
    load: fetchNavPrefs,
    onLoaded: (record) => setPrefs(applyNavPrefsRecord(record)),
    onFailed: () => setPrefs(defaultNavPrefs()),
    onSignedOut: () => setPrefs(defaultNavPrefs()),
  });

  const saveOptimistically = useCallback(
    async (next: NavPrefsState, send: () => Promise<void>) => {
      const previous = prefsRef.current;
      setPrefs(next);
      try {
        await send();
      } catch (err) {
        setPrefs(previous);
        throw err;
      }
    },
    [setPrefs],
  );

  const updateOrder = useCallback(
    (order: AppNavKey[]) => {
      const { hiddenKeys } = prefsRef.current;
      return saveOptimistically({ navOrder: order, hiddenKeys }, () => saveNavPrefs(order, hiddenKeys));
    },
    [saveOptimistically],
  );

  const reorderNavItems = useCallback(
    async (reorderableKeys: AppNavKey[], active: AppNavKey, over: AppNavKey | null | undefined) => {
      if (!over || over === active) return;
      const current = prefsRef.current.navOrder;
      const next = reorderNavKeysInFullOrder(current, moveCategoryIds(reorderableKeys, active, over));
      if (sameOrder(next, current)) return;
      await updateOrder(next);
    },
    [updateOrder],
  );

  const setNavHidden = useCallback(
    async (key: AppNavKey, hidden: boolean) => {
      const { navOrder, hiddenKeys } = prefsRef.current;
      const isHidden = hiddenKeys.includes(key);
      if (hidden === isHidden) return true;
      if (hidden && !canHideNavKey(key, hiddenKeys, settingsNavKeys(navOrder, isHostRuntime()))) return false;
      const nextHidden = hidden ? [...hiddenKeys, key] : hiddenKeys.filter((k) => k !== key);
      await saveOptimistically({ navOrder, hiddenKeys: nextHidden }, () => saveNavPrefs(navOrder, nextHidden));
      return true;
    },
    [saveOptimistically],
  );

  const resetToDefault = useCallback(() => saveOptimistically(defaultNavPrefs(), resetNavPrefs), [saveOptimistically]);

  const inHost = isHostRuntime();
  const value = useMemo<NavPreferencesContextValue>(() => {
    const settingsKeys = settingsNavKeys(prefs.navOrder, inHost);
    const visibleKeys = visibleNavKeys(prefs.navOrder, prefs.hiddenKeys, inHost);
    return {
      ready,
      navOrder: prefs.navOrder,
      hiddenKeys: prefs.hiddenKeys,
      settingsNavItems: settingsKeys.map((key) => NAV_ITEMS[key]),
      visibleNavItems: visibleKeys.map((key) => NAV_ITEMS[key]),
      visibleCount: settingsKeys.filter((key) => !prefs.hiddenKeys.includes(key)).length,
      totalSettingsCount: settingsKeys.length,
      updateOrder,
      reorderNavItems,
      setNavHidden,
      resetToDefault,
    };
  }, [ready, prefs, inHost, updateOrder, reorderNavItems, setNavHidden, resetToDefault]);

  return <NavPreferencesContext.Provider value={value}>{children}</NavPreferencesContext.Provider>;
}

export function useNavPreferences(): NavPreferencesContextValue {
  const value = useContext(NavPreferencesContext);
  if (!value) throw new Error('useNavPreferences must be used within NavPreferencesProvider');
  return value;
}
