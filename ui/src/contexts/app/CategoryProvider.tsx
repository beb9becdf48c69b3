// The category store: the signed-in user's categories in the user's order, and the colour of any category
// name. Load failures are silent (an empty list); every other failure reaches the caller.
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';
import {
  createCategory,
  deleteCategory,
  fetchCategories,
  reorderCategories as reorderCategoriesApi,
  updateCategory,
  type CategoryPatch,
} from '../../lib/app/api/categoriesApi';
import { categoryColor as colorOfName, type CategoryDto } from '../../lib/app/rules/categoryColor';
import { useSignedInLoad } from './useSignedInLoad';

export interface CategoryContextValue {
  ready: boolean;
  /** In the user's order. */
  categories: CategoryDto[];
  reloadCategories(): Promise<void>;
  /** Appends the created category at the end. */
  addCategory(name: string, color?: string | null): Promise<CategoryDto>;
  editCategory(id: string, patch: CategoryPatch): Promise<CategoryDto>;
  removeCategory(id: string): Promise<void>;
  /**
   * Saves a new order (every id). On failure the list is reloaded from the service first, so a view that
   * already showed the new order falls back to the truth, then the error is raised.
   */
  reorderCategories(ids: string[]): Promise<void>;
  /** The colour a task with this category name shows. */
  categoryColor(name: string | null | undefined): string;
}

const CategoryContext = createContext<CategoryContextValue | null>(null);

export function CategoryProvider({ children }: { children: ReactNode }) {
  const [categories, setCategories] = useState<CategoryDto[]>([]);
  const { ready, signedIn, whileSameSession } = useSignedInLoad({
    load: fetchCategories,
    onLoaded: setCategories,
    onFailed: () => setCategories([]),
    onSignedOut: () => setCategories([]),
  });

  const reloadCategories = useCallback(async () => {
    if (!signedIn()) return;
    const apply = whileSameSession();
    const list = await fetchCategories();
    apply(() => setCategories(list));
  }, [signedIn, whileSameSession]);

  const addCategory = useCallback(
    async (name: string, color?: string | null) => {
      const apply = whileSameSession();
      const created = await createCategory(name, color);
      apply(() => setCategories((list) => [...list.filter((c) => c.id !== created.id), created]));
      return created;
    },
    [whileSameSession],
  );

  const editCategory = useCallback(
    async (id: string, patch: CategoryPatch) => {
      const apply = whileSameSession();
      const updated = await updateCategory(id, patch);
      apply(() => setCategories((list) => list.map((c) => (c.id === id ? updated : c))));
      return updated;
    },
    [whileSameSession],
  );

  const removeCategory = useCallback(
    async (id: string) => {
      const apply = whileSameSession();
      await deleteCategory(id);
      apply(() => setCategories((list) => list.filter((c) => c.id !== id)));
    },
    [whileSameSession],
  );

  const reorderCategories = useCallback(
    async (ids: string[]) => {
      const apply = whileSameSession();
      let list: CategoryDto[];
      try {
        list = await reorderCategoriesApi(ids);
      } catch (err) {
        // a caller may already show the new order: put the service's order back before reporting
        const truth = await fetchCategories();
        apply(() => setCategories(truth));
        throw err;
      }
      apply(() => setCategories(list));
    },
    [whileSameSession],
  );

  const categoryColor = useCallback((name: string | null | undefined) => colorOfName(name, categories), [categories]);

  const value = useMemo<CategoryContextValue>(
    () => ({
      ready,
      categories,
      reloadCategories,
      addCategory,
      editCategory,
      removeCategory,
      reorderCategories,
      categoryColor,
    }),
    [ready, categories, reloadCategories, addCategory, editCategory, removeCategory, reorderCategories, categoryColor],
  );
  return <CategoryContext.Provider value={value}>{children}</CategoryContext.Provider>;
}

export function useCategories(): CategoryContextValue {
  const value = useContext(CategoryContext);
  if (!value) throw new Error('useCategories must be used within CategoryProvider');
  return value;
}
