// Saving a dragged order from any list: a refusal is told as a toast, and the list puts itself back.
import { useCallback } from 'react';
import { toastFailure } from '../../lib/app/ui/appMessage';

/** The `onReorder` for a SortableList whose store saves an order of ids. */
export function useReorderWithToast(reorder: (ids: string[]) => Promise<void>): (ids: string[]) => Promise<void> {
  return useCallback(
    (ids: string[]) =>
      reorder(ids).catch((err: unknown) => {
        toastFailure(err, '排序失败，请稍后重试');
        throw err;
      }),
    [reorder],
  );
}
