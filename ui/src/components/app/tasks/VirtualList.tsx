// A list that draws only the items near the visible part of its scroll container once it is long; short lists
// are drawn whole. The scroll container is the nearest scrolling region around the list (the screen's own, or a
// panel's), so several lists can share one scrolling screen with their headers between them. An item that holds
// the keyboard focus stays drawn while it is scrolled out, so the focus is never lost.
import { Fragment, lazy, Suspense, type ReactNode } from 'react';

/** Lists shorter than this are drawn whole: cheap enough, and nothing to measure. */
export const WINDOWED_FROM = 60;

// Its code loads with the first long list; until then the list's head is drawn as it is, so the first rows
// never wait for it.
const WindowedList = lazy(() => import('./WindowedList'));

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

function WholeList<T>({ items, itemKey, renderItem, className }: VirtualListProps<T>) {
  return (
    <div className={className}>
      {items.map((item) => (
        <Fragment key={itemKey(item)}>{renderItem(item)}</Fragment>
      ))}
    </div>
  );
}

export function VirtualList<T>(props: VirtualListProps<T>) {
  if (props.items.length < WINDOWED_FROM) return <WholeList {...props} />;
  return (
    <Suspense fallback={<WholeList {...props} items={props.items.slice(0, WINDOWED_FROM)} />}>
      <WindowedList {...(props as VirtualListProps<unknown>)} />
    </Suspense>
  );
}
