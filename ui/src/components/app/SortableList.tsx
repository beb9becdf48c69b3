// The one drag-to-reorder list. A drag starts after the pointer has moved a few pixels (so clicks stay
// clicks) or with the space key; a floating copy follows the pointer; a drop on another item moves the
// dragged one by the shared move rule. The new order shows at once and is handed to `onReorder`; when that
// fails the list returns to `items`. It always re-adopts `items` when they change.
import {
  closestCenter,
  DndContext,
  DragOverlay,
  KeyboardSensor,
  PointerSensor,
  pointerWithin,
  useSensor,
  useSensors,
  type Announcements,
  type CollisionDetection,
  type DragEndEvent,
  type DragStartEvent,
} from '@dnd-kit/core';
import {
  horizontalListSortingStrategy,
  SortableContext,
  sortableKeyboardCoordinates,
  useSortable,
  verticalListSortingStrategy,
} from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { useMemo, useState, type CSSProperties, type HTMLAttributes, type ReactNode } from 'react';
import { moveCategoryIds } from '../../lib/app/rules/listReorder';

export interface SortableItemState {
  /** This item is being dragged (its place in the list; the floating copy is drawn separately). */
  dragging: boolean;
  /** This is the floating copy that follows the pointer. */
  overlay: boolean;
}

/** Spread on the element that starts a drag (the whole item or a handle). */
export type SortableHandleProps = HTMLAttributes<HTMLElement> & { ref?: (element: HTMLElement | null) => void };

export interface SortableListProps<T> {
  items: readonly T[];
  getId: (item: T) => string;
  direction: 'horizontal' | 'vertical';
  /**
   * Every id in the new order, after a drop that changed it, and the move that made it. A rejection puts the
   * list back to `items`; telling the user is the caller's job.
   */
  onReorder: (ids: string[], move: { activeId: string; overId: string }) => Promise<unknown> | void;
  renderItem: (item: T, handle: SortableHandleProps, state: SortableItemState) => ReactNode;
  /** Pointer travel in pixels before a drag starts. */
  activationDistance?: number;
  className?: string;
  style?: CSSProperties;
  /** Names the list and its items for screen readers. */
  itemLabel?: (item: T) => string;
  /** Whether the floating copy glides back into place on drop (default) or just disappears. */
  animateDrop?: boolean;
  /**
   * Which item a drop lands on: the one under the pointer (default; a drop beside the items does nothing) or
   * the one whose centre is nearest.
   */
  dropOn?: 'pointer' | 'nearest';
}

// Under the pointer, the pointer must be over an item for a drop to count; keyboard drags have no pointer and
// use the nearest.
const underPointer: CollisionDetection = (args) =>
  args.pointerCoordinates ? pointerWithin(args) : closestCenter(args);

const KEYBOARD_CODES = { start: ['Space'], cancel: ['Escape'], end: ['Space', 'Enter'] };

export function SortableList<T>({
  items,
  getId,
  direction,
  onReorder,
  renderItem,
  activationDistance = 8,
  className,
  style,
  itemLabel,
  animateDrop = true,
  dropOn = 'pointer',
}: SortableListProps<T>) {
  const [shown, setShown] = useState<{ source: readonly T[]; ids: string[] } | null>(null);
  const [activeId, setActiveId] = useState<string | null>(null);
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: activationDistance } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates, keyboardCodes: KEYBOARD_CODES }),
  );

  const byId = useMemo(() => new Map(items.map((item) => [getId(item), item])), [items, getId]);
  // a local order only stands for the items it was made from; new items from the caller win
  const ids = shown && shown.source === items ? shown.ids.filter((id) => byId.has(id)) : items.map(getId);
  const activeItem = activeId === null ? undefined : byId.get(activeId);

  const labelOf = (id: string | number) => {
    const item = byId.get(String(id));
    return item !== undefined && itemLabel ? `「${itemLabel(item)}」` : '此项';
  };
  const announcements: Announcements = {
    onDragStart: ({ active }) => `已拿起${labelOf(active.id)}`,
    onDragOver: ({ active, over }) => (over ? `${labelOf(active.id)}移到${labelOf(over.id)}的位置` : undefined),
    onDragEnd: ({ active, over }) =>
      over ? `${labelOf(active.id)}已放到${labelOf(over.id)}的位置` : `已放下${labelOf(active.id)}`,
    onDragCancel: ({ active }) => `已取消移动${labelOf(active.id)}`,
  };

  const onDragStart = ({ active }: DragStartEvent) => setActiveId(String(active.id));

  const onDragEnd = ({ active, over }: DragEndEvent) => {
    setActiveId(null);
    if (!over) return;
    const next = moveCategoryIds(ids, String(active.id), String(over.id));
    if (next.every((id, i) => id === ids[i])) return;
    setShown({ source: items, ids: next });
    const pending = onReorder(next, { activeId: String(active.id), overId: String(over.id) });
    if (pending) {
      pending.catch(() => setShown((s) => (s && s.ids === next ? null : s)));
    }
  };

  return (
    <DndContext
      sensors={sensors}
      collisionDetection={dropOn === 'pointer' ? underPointer : closestCenter}
      onDragStart={onDragStart}
      onDragEnd={onDragEnd}
      onDragCancel={() => setActiveId(null)}
      accessibility={{
        announcements,
        screenReaderInstructions: { draggable: '按空格键拿起，用方向键移动，再按空格键放下，按 Esc 取消。' },
      }}
    >
      <SortableContext
        items={ids}
        strategy={direction === 'horizontal' ? horizontalListSortingStrategy : verticalListSortingStrategy}
      >
        <div className={className} style={style}>
          {ids.map((id) => (
            <SortableItem key={id} id={id}>
              {(handle, dragging) => renderItem(byId.get(id) as T, handle, { dragging, overlay: false })}
            </SortableItem>
          ))}
        </div>
      </SortableContext>
      <DragOverlay dropAnimation={animateDrop ? undefined : null}>
        {activeItem !== undefined ? renderItem(activeItem, {}, { dragging: true, overlay: true }) : null}
      </DragOverlay>
    </DndContext>
  );
}

function SortableItem({
  id,
  children,
}: {
  id: string;
  children: (handle: SortableHandleProps, dragging: boolean) => ReactNode;
}) {
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } = useSortable({
    id,
  });
  const style: CSSProperties = {
    transform: CSS.Translate.toString(transform),
    transition,
    opacity: isDragging ? 0.4 : undefined,
    flex: 'none',
  };
  const handle: SortableHandleProps = { ...attributes, ...listeners, ref: setActivatorNodeRef };
  return (
    <div ref={setNodeRef} style={style}>
      {children(handle, isDragging)}
    </div>
  );
}
