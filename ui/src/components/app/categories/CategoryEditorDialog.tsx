// Creating, renaming, recolouring and deleting one category: a name, a palette swatch or a typed colour.
import { Button, Input, Modal, type InputRef } from 'antd';
import { useEffect, useEffectEvent, useRef, useState } from 'react';
import { useCategories } from '../../../contexts/app/CategoryProvider';
import { formatAppUserError } from '../../../lib/app/api/apiErrors';
import {
  CATEGORY_PALETTE,
  parseTypedCategoryColor,
  pickCategoryColor,
  type CategoryDto,
} from '../../../lib/app/rules/categoryColor';
import { confirmAction } from '../../../lib/app/ui/confirmAction';
import { EditorRow } from '../EditorRow';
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
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const nameRef = useRef<InputRef>(null);

  // filled each time the dialog opens, from the category or with a colour nobody uses yet; the list changing
  // while the dialog is open must not reset the fields
  const fill = useEffectEvent(() => {
    setError(null);
    setBusy(false);
    setTypedColor('');
    setName(category?.name ?? '');
    setColor(category ? (category.color ?? null) : pickCategoryColor(categories.map((c) => c.color)));
  });
  useEffect(() => {
    if (open) fill();
  }, [open, category]);

  const trimmedName = name.trim();

  /** Runs a call with the dialog busy; closes on success, shows the failure inline (an ended session closes). */
  const run = async (call: () => Promise<unknown>, fallback: string) => {
    setBusy(true);
    setError(null);
    try {
      await call();
      onClose();
    } catch (err) {
      const text = formatAppUserError(err, fallback);
      if (text === null) onClose();
      else setError(text);
    } finally {
      setBusy(false);
    }
  };

  const save = () => {
    if (trimmedName === '' || busy) return;
    const call = category
      ? () => editCategory(category.id, { name: trimmedName, color: color ?? undefined })
      : () => addCategory(trimmedName, color);
    void run(call, '保存失败');
  };

  const askDelete = () => {
    if (!category || busy) return;
    confirmAction({
      title: '删除标签',
      content: `删除「${category.name}」后，使用该标签的任务将变为无标签。`,
      okText: '删除',
      okButtonProps: { danger: true },
      onOk: () => run(() => removeCategory(category.id), '删除失败'),
    });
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

  const footer = category ? (
    <div className="category-editor-footer">
      <Button danger disabled={busy} onClick={askDelete}>
        删除
      </Button>
      <Button type="primary" loading={busy} disabled={trimmedName === ''} onClick={save}>
        保存
      </Button>
    </div>
  ) : (
    <Button type="primary" block loading={busy} disabled={trimmedName === ''} onClick={save}>
      创建
    </Button>
  );

  return (
    <Modal
      open={open}
      title={category ? '编辑标签' : '新建标签'}
      width={420}
      centered
      destroyOnHidden
      footer={footer}
      onCancel={onClose}
      afterOpenChange={(visible) => {
        if (visible) nameRef.current?.focus();
      }}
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
      {error && (
        <div className="category-editor-error" role="alert">
          {error}
        </div>
      )}
    </Modal>
  );
}
