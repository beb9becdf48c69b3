// Saving a dragged category order from any view.
import { useCategories } from '../../../contexts/app/CategoryProvider';
import { useReorderWithToast } from '../useReorderWithToast';

/** The `onReorder` for a SortableList of categories. */
export function useCategoryReorder(): (ids: string[]) => Promise<void> {
  return useReorderWithToast(useCategories().reorderCategories);
}
