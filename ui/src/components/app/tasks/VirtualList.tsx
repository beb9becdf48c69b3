// A list that draws only the items near the visible part of its scroll container once it is long; short lists
// are drawn whole. The scroll container is the nearest scrolling region around the list (the screen's own, or a
// panel's), so several lists can share one scrolling screen with their headers between them. An item that holds
// the keyboard focus stays drawn while it is scrolled out, so the focus is never lost.
import { Fragment, useEffect, useState, type ComponentType, type ReactNode } from 'react';

/** Lists shorter than this are drawn whole: cheap enough, and nothing to measure. */
export const WINDOWED_FROM = 60;

export interface VirtualListProps<T> {
  items: readonly T[];
  itemKey: (item: T) => string;
  renderItem: (item: T) => ReactNode;
  /** A first guess at an item's height in px; every drawn item is measured. */
  estimateSize: number;
  /** Space between items in px. */
  gap: number;
  className: string;
}

type WindowedListType = ComponentType<VirtualListProps<unknown>>;

// The windowed half stays out of the first scripts of a screen with short lists: its code is fetched when the
// first long list is drawn, or ahead when a long list is known to be coming (a few kilobytes from the loopback
// server). Until it arrives the long list waits rather than drawing rows that would be drawn anew (and lose the
// keyboard focus) when it comes.
let LoadedWindowedList: WindowedListType | null = null;
let windowedListCode: Promise<void> | null = null;

/** Fetches the windowed half's code ahead of the first long list; a failure is retried by that list. */
export function preloadWindowedList(): void {
  loadWindowedList().catch(() => undefined);
}

function loadWindowedList(): Promise<void> {
  windowedListCode ??= import('./WindowedList').then(
    (module) => {
      LoadedWindowedList = module.default as WindowedListType;
    },
    (err: unknown) => {
      // a later list tries again
      windowedListCode = null;
      throw err;
    },
  );
  return windowedListCode;
}

type CodeState = 'loading' | 'ready' | 'failed';

function useWindowedListCode(): CodeState {
  // asked for as the long list is first drawn rather than once the screen has committed, so the code travels
  // while the rest of the screen is drawn
  const [code] = useState(() => (LoadedWindowedList ? null : loadWindowedList()));
  const [state, setState] = useState<CodeState>(code ? 'loading' : 'ready');
  useEffect(() => {
    if (!code) return undefined;
    let live = true;
    code.then(
      () => live && setState('ready'),
      () => live && setState('failed'),
    );
    return () => {
      live = false;
    };
  }, [code]);
  return state;
}

function WholeList<T>({ items, itemKey, renderItem, className }: VirtualListProps<T>) {
  return (
    <div className={className}>
      {items.map((item) => (
        <Fragment key={itemKey(item)}>{renderItem(item)}</Fragment>
      ))}
    </div>
  );
}

function LongList<T>(props: VirtualListProps<T>) {
  const code = useWindowedListCode();
  // slow with thousands of rows, but every row is there
  if (code === 'failed') return <WholeList {...props} />;
  if (code === 'loading' || !LoadedWindowedList) return <div className={props.className} aria-busy="true" />;
  return <LoadedWindowedList {...(props as VirtualListProps<unknown>)} />;
}

export function VirtualList<T>(props: VirtualListProps<T>) {
  if (props.items.length < WINDOWED_FROM) return <WholeList {...props} />;
  return <LongList {...props} />;
}
