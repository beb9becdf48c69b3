// The category list of the profile screen: drag rows into a new order, click one to edit it, add new ones.
import { HolderOutlined } from '@ant-design/icons';
import { Button, Modal } from 'antd';
import { useState, type KeyboardEvent } from 'react';
import { useCategories } from '../../../contexts/app/CategoryProvider';
import type { CategoryDto } from '../../../lib/app/rules/categoryColor';
import { SortableList } from '../SortableList';
import { CategoryEditorDialog } from './CategoryEditorDialog';
import { useCategoryReorder } from './useCategoryReorder';
import '../entryList.css';
import './categories.css';

const categoryId = (c: CategoryDto) => c.id;
const categoryName = (c: CategoryDto) => c.name;

interface EditorState {
  open: boolean;
  category: CategoryDto | null;
}

export function CategoriesDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { ready, categories, categoryColor } = useCategories();
  const onReorder = useCategoryReorder();
  const [editor, setEditor] = useState<EditorState>({ open: false, category: null });
  const openEditor = (category: CategoryDto | null) => setEditor({ open: true, category });

  const newButton = (
    <Button key="new" type={categories.length === 0 ? 'primary' : 'default'} onClick={() => openEditor(null)}>
      新建标签
    </Button>
  );

  let body;
  if (!ready) {
    body = <div className="entry-list-status">加载中…</div>;
  } else if (categories.length === 0) {
    body = (
      <div className="entry-list-empty">
        <div>暂无标签</div>
        {newButton}
      </div>
    );
  } else {
    body = (
      <SortableList
        items={categories}
        getId={categoryId}
        itemLabel={categoryName}
        direction="vertical"
        dropOn="nearest"
        className="entry-list"
        onReorder={onReorder}
        renderItem={(category, handle, { overlay }) => (
          <div
            {...handle}
            className={
              overlay ? 'entry-list-row categories-row entry-list-row-overlay' : 'entry-list-row categories-row'
            }
            aria-label={category.name}
            onClick={() => openEditor(category)}
            onKeyDown={(event: KeyboardEvent<HTMLElement>) => {
              // Space picks the row up to move it; Enter opens it
              if (event.key === 'Enter') openEditor(category);
              else handle.onKeyDown?.(event);
            }}
          >
            <span className="category-dot" style={{ background: category.color ?? categoryColor(category.name) }} />
            <span className="categories-row-name">{category.name}</span>
            <HolderOutlined className="categories-row-grip" aria-hidden />
          </div>
        )}
      />
    );
  }

  const footer = [
    ...(ready && categories.length > 0 ? [newButton] : []),
    <Button key="done" type="primary" onClick={onClose}>
      完成
    </Button>,
  ];

  return (
    <>
      <Modal open={open} title="标签管理" width={480} centered footer={footer} onCancel={onClose}>
        <p className="entry-list-intro">为任务添加标签，便于筛选</p>
        {body}
      </Modal>
      <CategoryEditorDialog
        open={editor.open}
        category={editor.category}
        onClose={() => setEditor((e) => ({ ...e, open: false }))}
      />
    </>
  );
}
