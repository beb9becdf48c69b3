// The row of category filter chips: "全部" and one chip per category, which can be dragged into a new order.
import { useCategories } from '../../../contexts/app/CategoryProvider';
import type { CategoryDto } from '../../../lib/app/rules/categoryColor';
import { useCategoryReorder } from '../categories/useCategoryReorder';
import { SortableList } from '../SortableList';
import './tasks.css';

export interface CategoryChipBarProps {
  /** The selected category name; null for all. */
  selected: string | null;
  onSelect: (name: string | null) => void;
}

const categoryId = (c: CategoryDto) => c.id;
const categoryName = (c: CategoryDto) => c.name;

export function CategoryChipBar({ selected, onSelect }: CategoryChipBarProps) {
  const { categories } = useCategories();
  const onReorder = useCategoryReorder();

  if (categories.length === 0) return null;
  return (
    <div className="category-chip-bar" role="toolbar" aria-label="分类筛选">
      <button type="button" className="category-chip" aria-pressed={selected === null} onClick={() => onSelect(null)}>
        全部
      </button>
      <SortableList
        items={categories}
        getId={categoryId}
        itemLabel={categoryName}
        direction="horizontal"
        className="category-chip-list"
        onReorder={onReorder}
        renderItem={(category, handle, { overlay }) => (
          <button
            type="button"
            {...handle}
            className={overlay ? 'category-chip category-chip-overlay' : 'category-chip'}
            aria-pressed={selected === category.name}
            onClick={() => onSelect(selected === category.name ? null : category.name)}
          >
            {category.name}
          </button>
        )}
      />
    </div>
  );
}
