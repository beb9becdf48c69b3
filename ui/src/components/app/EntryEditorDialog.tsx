// The dialog that creates or edits one entry of a list the user keeps (a category, a motto): its fields, 创建
// for a new entry, 删除 and 保存 for an existing one, and the failure of a call shown inline.
import { Button, Modal } from 'antd';
import { useCallback, useState, type ReactNode, type RefObject } from 'react';
import { formatAppUserError } from '../../lib/app/api/apiErrors';
import { confirmAction } from '../../lib/app/ui/confirmAction';
import { FormMessage } from './FormField';
import './entryEditorDialog.css';

/** The calls of an entry editor: one at a time, closing the dialog when it succeeds. */
export function useEntryEditorCalls(onClose: () => void) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  /** Clears what the last opening left behind. */
  const reset = useCallback(() => {
    setBusy(false);
    setError(null);
  }, []);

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

  const save = (call: () => Promise<unknown>) => {
    if (!busy) void run(call, '保存失败');
  };

  /** Asks first; the question stays open and busy while the delete runs. */
  const askDelete = (title: string, content: string, call: () => Promise<unknown>) => {
    if (busy) return;
    confirmAction({
      title,
      content,
      okText: '删除',
      okButtonProps: { danger: true },
      onOk: () => run(call, '删除失败'),
    });
  };

  return { busy, error, reset, save, askDelete };
}

export interface EntryEditorDialogProps {
  open: boolean;
  title: string;
  width: number;
  /** An existing entry: the footer offers 删除 and 保存 instead of 创建. */
  editing: boolean;
  busy: boolean;
  error: string | null;
  /** False while a required field is empty. */
  canSave: boolean;
  /** Stretches 创建 across the footer. */
  wideCreate?: boolean;
  onSave: () => void;
  onDelete: () => void;
  onClose: () => void;
  /** The field that takes the focus once the dialog has opened. */
  firstField: RefObject<{ focus(): void } | null>;
  children: ReactNode;
}

export function EntryEditorDialog({
  open,
  title,
  width,
  editing,
  busy,
  error,
  canSave,
  wideCreate,
  onSave,
  onDelete,
  onClose,
  firstField,
  children,
}: EntryEditorDialogProps) {
  const footer = editing ? (
    <div className="entry-editor-footer">
      <Button danger disabled={busy} onClick={onDelete}>
        删除
      </Button>
      <Button type="primary" loading={busy} disabled={!canSave} onClick={onSave}>
        保存
      </Button>
    </div>
  ) : (
    <Button type="primary" block={wideCreate} loading={busy} disabled={!canSave} onClick={onSave}>
      创建
    </Button>
  );

  return (
    <Modal
      open={open}
      title={title}
      width={width}
      centered
      destroyOnHidden
      footer={footer}
      onCancel={onClose}
      afterOpenChange={(visible) => {
        if (visible) firstField.current?.focus();
      }}
    >
      {children}
      <FormMessage message={error} />
    </Modal>
  );
}
