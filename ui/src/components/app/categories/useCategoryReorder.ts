// Saving a dragged category order from any view: a refusal is told as a toast, and the list puts itself back.
import { useCallback } from 'react';
import { useCategories } from '../../../contexts/app/CategoryProvider';
import { appMessage } from '../../../lib/app/ui/appMessage';

/** The `onReorder` for a SortableList of categories. */
export function useCategoryReorder(): (ids: string[]) => Promise<void> {
  const { reorderCategories } = useCategories();
  return useCallback(
    (ids: string[]) =>
      reorderCategories(ids).catch((err: unknown) => {
        appMessage().error('排序失败，请稍后重试');
        throw err;
      }),
    [reorderCategories],
  );
}
