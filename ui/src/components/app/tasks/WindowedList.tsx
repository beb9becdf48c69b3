// The long-list half of VirtualList: the virtualiser, the list's place in its scroller and the kept focus.
import { defaultRangeExtractor, useVirtualizer, type Range, type Virtualizer } from '@tanstack/react-virtual';
import { useCallback, useLayoutEffect, useMemo, useRef, useState, type FocusEvent } from 'react';
import type { VirtualListProps } from './VirtualList';

const SCROLL_REGION = '.app-scroll-region';

/** The list's top within the scroller's content, which the virtualiser needs to map scroll offsets to items. */
function offsetWithin(list: HTMLElement, scroller: HTMLElement): number {
  return list.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
}

/**
 * Whether the items of `range` reach into the scroller's view. The virtualiser's range is never empty: a list
 * wholly above or below the view would still draw its first or last items and their overscan, which on a
 * screen of several long lists is most of what it draws.
 */
function overlapsView(virtualizer: Virtualizer<HTMLElement, Element>, range: Range): boolean {
  const top = virtualizer.scrollOffset ?? 0;
  const bottom = top + (virtualizer.scrollRect?.height ?? 0);
  const first = virtualizer.measurementsCache[range.startIndex];
  const last = virtualizer.measurementsCache[range.endIndex];
  return first !== undefined && last !== undefined && first.start < bottom && last.end > top;
}

export default function WindowedList<T>({
  items,
  itemKey,
  renderItem,
  estimateSize,
  gap,
  className,
}: VirtualListProps<T>) {
  const listRef = useRef<HTMLDivElement>(null);
  const [scrollMargin, setScrollMargin] = useState(0);
  // by key, so the focused item stays drawn when items before it come or go
  const [focusedKey, setFocusedKey] = useState<string | null>(null);
  const focusedIndex = useMemo(
    () => (focusedKey === null ? -1 : items.findIndex((item) => itemKey(item) === focusedKey)),
    [items, itemKey, focusedKey],
  );
  // the list's own element is attached before the virtualiser first looks, unlike a ref held by an ancestor
  const getScrollElement = useCallback(
    () => listRef.current?.parentElement?.closest<HTMLElement>(SCROLL_REGION) ?? null,
    [],
  );
  // Stable between draws: the virtualiser recomputes every item's place whenever one of these changes, which
  // a long list cannot afford on each draw.
  const getItemKey = useCallback((index: number) => itemKey(items[index]), [items, itemKey]);
  const estimateItemSize = useCallback(() => estimateSize, [estimateSize]);
  const instance = useRef<Virtualizer<HTMLElement, Element> | null>(null);
  const rangeExtractor = useCallback(
    (range: Range) => {
      const indexes = instance.current && overlapsView(instance.current, range) ? defaultRangeExtractor(range) : [];
      if (focusedIndex < 0 || indexes.includes(focusedIndex)) return indexes;
      return [...indexes, focusedIndex].sort((a, b) => a - b);
    },
    [focusedIndex],
  );
  // the virtualiser is one object that changes in place and redraws this component itself, which is why the
  // compiler rule flags it; nothing below memoises what it returns
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement,
    estimateSize: estimateItemSize,
    getItemKey,
    gap,
    overscan: 6,
    scrollMargin,
    rangeExtractor,
  });

  useLayoutEffect(() => {
    instance.current = virtualizer;
  }, [virtualizer]);

  // what sits above the list (captions, other lists, chips that arrive later) moves it within the scroller:
  // measured when the items change and whenever the scroller's content changes size
  useLayoutEffect(() => {
    const list = listRef.current;
    const scrollElement = getScrollElement();
    if (!list || !scrollElement) return undefined;
    const measure = () => {
      const margin = offsetWithin(list, scrollElement);
      setScrollMargin((current) => (Math.abs(margin - current) >= 1 ? margin : current));
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(scrollElement.firstElementChild ?? scrollElement);
    return () => observer.disconnect();
  }, [items, getScrollElement]);

  const onFocus = (event: FocusEvent) => {
    setFocusedKey((event.target as HTMLElement).closest<HTMLElement>('[data-item-key]')?.dataset.itemKey ?? null);
  };
  const onBlur = (event: FocusEvent) => {
    if (!listRef.current?.contains(event.relatedTarget as Node | null)) setFocusedKey(null);
  };

  return (
    <div className={className} onFocus={onFocus} onBlur={onBlur}>
      <div ref={listRef} style={{ position: 'relative', height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((row) => (
          <div
            key={row.key}
            data-index={row.index}
            data-item-key={String(row.key)}
            ref={virtualizer.measureElement}
            style={{
              position: 'absolute',
              top: 0,
              left: 0,
              width: '100%',
              transform: `translateY(${row.start - scrollMargin}px)`,
            }}
          >
            {renderItem(items[row.index])}
          </div>
        ))}
      </div>
    </div>
  );
}
