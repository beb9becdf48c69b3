/**
 * The drag-to-reorder move: the dragged id leaves its place and takes the index the target had, so dragging
 * down lands after the target and dragging up before it. Unknown ids or no target leave the list as it is.
 */
export function moveCategoryIds<T>(ids: readonly T[], activeId: T, overId: T | null | undefined): T[] {
  if (overId === null || overId === undefined || overId === activeId) return [...ids];
  const from = ids.indexOf(activeId);
  const to = ids.indexOf(overId);
  if (from < 0 || to < 0) return [...ids];
  const next = [...ids];
  next.splice(from, 1);
  next.splice(to, 0, activeId);
  return next;
}
