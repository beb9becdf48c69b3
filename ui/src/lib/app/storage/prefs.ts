// Local on/off preferences: "prefs:" keys holding "1" or "0". A write also tells views in this window, since
// the platform's own "storage" event only reaches other windows.
import { useCallback, useEffect, useState } from 'react';

export const PREF_SIDEBAR_EXPANDED = 'prefs:appShellSidebarExpanded';
export const PREF_THOUGHT_SIDEBAR_OPEN = 'prefs:thoughtSidebarOpen';
export const PREF_THOUGHT_HEATMAP_VISIBLE = 'prefs:thoughtHeatmapVisible';
export const PREF_THOUGHT_TAG_LIST_EXPANDED = 'prefs:thoughtTagListExpanded';
export const PREF_DAILY_QUOTE_ENABLED = 'prefs:dailyQuoteEnabled';
export const PREF_SHOW_QUADRANT_BADGE = 'prefs:showQuadrantBadge';

export function readPrefFlag(key: string, defaultValue: boolean): boolean {
  const value = localStorage.getItem(key);
  if (value === '1') return true;
  if (value === '0') return false;
  return defaultValue;
}

export function writePrefFlag(key: string, value: boolean): void {
  writePrefValue(key, value ? '1' : '0');
}

/** Stores a preference text and tells the views of this window. */
export function writePrefValue(key: string, newValue: string): void {
  localStorage.setItem(key, newValue);
  window.dispatchEvent(new StorageEvent('storage', { key, newValue, storageArea: localStorage }));
}

export interface PrefFlagOptions {
  /** Also re-read when the window regains focus. */
  rereadOnFocus?: boolean;
  /** Follow changes only while true; the value read at mount stays otherwise. */
  live?: boolean;
}

/** A preference flag that follows writes from this and other windows. */
export function usePrefFlag(
  key: string,
  defaultValue: boolean,
  { rereadOnFocus = false, live = true }: PrefFlagOptions = {},
): [boolean, (value: boolean) => void] {
  const [value, setValue] = useState(() => readPrefFlag(key, defaultValue));

  useEffect(() => {
    if (!live) return undefined;
    const reread = () => setValue(readPrefFlag(key, defaultValue));
    reread();
    const onStorage = (event: StorageEvent) => {
      if (event.key === key || event.key === null) reread();
    };
    window.addEventListener('storage', onStorage);
    if (rereadOnFocus) window.addEventListener('focus', reread);
    return () => {
      window.removeEventListener('storage', onStorage);
      window.removeEventListener('focus', reread);
    };
  }, [key, defaultValue, rereadOnFocus, live]);

  const write = useCallback(
    (next: boolean) => {
      writePrefFlag(key, next);
      setValue(next);
    },
    [key],
  );
  return [value, write];
}
