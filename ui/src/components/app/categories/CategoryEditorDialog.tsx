// Creating, renaming, recolouring and deleting one category: a name, a palette swatch or a typed colour.
import { Input, type InputRef } from 'antd';
import { useEffect, useEffectEvent, useRef, useState } from 'react';
import { useCategories } from '../../../contexts/app/CategoryProvider';
import {
  CATEGORY_PALETTE,
  parseTypedCategoryColor,
  pickCategoryColor,
  type CategoryDto,
} from '../../../lib/app/rules/categoryColor';
import { EditorRow } from '../EditorRow';
import { EntryEditorDialog, useEntryEditorCalls } from '../EntryEditorDialog';
import './categories.css';

const NO_COLOR = '#CCCCCC';

export interface CategoryEditorDialogProps {
  open: boolean;
  /** The category to edit; null for a new one. */
  category: CategoryDto | null;
  onClose: () => void;
}

export function CategoryEditorDialog({ open, category, onClose }: CategoryEditorDialogProps) {
  const { categories, addCategory, editCategory, removeCategory } = useCategories();
  const [name, setName] = useState('');
  const [color, setColor] = useState<string | null>(null);
  const [typedColor, setTypedColor] = useState('');
  const { busy, error, reset, save: saveWith, askDelete: askDeleteWith } = useEntryEditorCalls(onClose);
  const nameRef = useRef<InputRef>(null);

  // filled each time the dialog opens, from the category or with a colour nobody uses yet; the list changing
  // while the dialog is open must not reset the fields
  const fill = useEffectEvent(() => {
    reset();
    setTypedColor('');
    setName(category?.name ?? '');
    setColor(category ? (category.color ?? null) : pickCategoryColor(categories.map((c) => c.color)));
  });
  useEffect(() => {
    if (open) fill();
  }, [open, category]);

  const trimmedName = name.trim();

  const save = () => {
    if (trimmedName === '') return;
    saveWith(
      category
        ? () => editCategory(category.id, { name: trimmedName, color: color ?? undefined })
        : () => addCategory(trimmedName, color),
    );
  };

  const askDelete = () => {
    if (!category) return;
    askDeleteWith('删除标签', `删除「${category.name}」后，使用该标签的任务将变为无标签。`, () =>
      removeCategory(category.id),
    );
  };

  const takeTypedColor = () => {
    if (typedColor.trim() === '') return;
    const parsed = parseTypedCategoryColor(typedColor);
    if (parsed) setColor(parsed);
    else setTypedColor('');
  };

  const chooseSwatch = (swatch: string) => {
    setColor(swatch);
    setTypedColor('');
  };

  return (
    <EntryEditorDialog
      open={open}
      title={category ? '编辑标签' : '新建标签'}
      width={420}
      editing={category !== null}
      busy={busy}
      error={error}
      canSave={trimmedName !== ''}
      wideCreate
      onSave={save}
      onDelete={askDelete}
      onClose={onClose}
      firstField={nameRef}
    >
      <EditorRow label="标签名称" htmlFor="category-editor-name" required>
        <Input
          id="category-editor-name"
          ref={nameRef}
          aria-required
          placeholder="标签名称"
          value={name}
          onChange={(e) => setName(e.target.value)}
          onPressEnter={save}
        />
      </EditorRow>
      <EditorRow label="颜色">
        <div className="category-swatches" role="group" aria-label="颜色">
          {CATEGORY_PALETTE.map((swatch) => {
            const chosen = color?.toUpperCase() === swatch;
            return (
              <button
                key={swatch}
                type="button"
                className={chosen ? 'category-swatch category-swatch-chosen' : 'category-swatch'}
                style={{ background: swatch }}
                aria-label={`颜色 ${swatch}`}
                aria-pressed={chosen}
                onClick={() => chooseSwatch(swatch)}
              >
                {chosen ? '✓' : null}
              </button>
            );
          })}
        </div>
        <div className="category-custom-color">
          <span className="category-dot" style={{ background: color ?? NO_COLOR }} aria-hidden />
          <Input
            aria-label="自定义颜色"
            placeholder="#RRGGBB"
            maxLength={7}
            value={typedColor}
            onChange={(e) => setTypedColor(e.target.value)}
            onBlur={takeTypedColor}
            onPressEnter={takeTypedColor}
          />
        </div>
      </EditorRow>
    </EntryEditorDialog>
  );
}
