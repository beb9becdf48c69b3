// The list area shared by the main column and the archive drawer: spinner, error, empty box, or the cards
// with a sentinel that asks for the next page when it comes within 120 px of the scroll area's bottom.
import { Spin } from 'antd';
import { useEffect, useRef, type ReactNode, type RefObject } from 'react';
import type { ThoughtDto } from '../../lib/app/api/thoughtsApi';
import { ThoughtCard, type ThoughtCardAction } from './ThoughtCard';
import type { ThoughtPages } from './useThoughtPages';

export function ThoughtList({
  pages,
  emptyText,
  scrollRoot,
  actions,
  onOpen,
  onEdit,
}: {
  pages: ThoughtPages;
  emptyText: ReactNode;
  scrollRoot: RefObject<HTMLElement | null>;
  actions: ThoughtCardAction[];
  onOpen: (thought: ThoughtDto) => void;
  onEdit: (thought: ThoughtDto) => void;
}) {
  const sentinel = useRef<HTMLDivElement>(null);
  const { items, nextCursor, loading, error, loadMore } = pages;
  const hasMore = nextCursor !== null;

  useEffect(() => {
    const target = sentinel.current;
    if (!target || !hasMore) return undefined;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) loadMore();
      },
      { root: scrollRoot.current, rootMargin: '0px 0px 120px 0px' },
    );
    observer.observe(target);
    return () => observer.disconnect();
  }, [items.length, hasMore, loadMore, scrollRoot]);

  if (loading) {
    return (
      <div className="thought-list-status">
        <Spin aria-label="加载中" />
      </div>
    );
  }
  if (error) {
    return (
      <div className="thought-list-error" role="alert">
        {error}
      </div>
    );
  }
  if (items.length === 0) return <div className="thought-list-empty">{emptyText}</div>;
  return (
    <div className="thought-list">
      {items.map((thought) => (
        <ThoughtCard key={thought.id} thought={thought} actions={actions} onOpen={onOpen} onEdit={onEdit} />
      ))}
      {hasMore && (
        <div ref={sentinel} className="thought-list-sentinel" data-testid="thought-list-sentinel">
          {pages.loadingMore && <Spin size="small" />}
        </div>
      )}
    </div>
  );
}
