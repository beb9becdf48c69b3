// Creating, changing and deleting one motto: its text, and an optional author and note.
import { Button, Input, Modal } from 'antd';
import type { TextAreaRef } from 'antd/es/input/TextArea';
import { useEffect, useRef, useState } from 'react';
import { useMottos } from '../../../contexts/app/MottoProvider';
import { formatAppUserError } from '../../../lib/app/api/apiErrors';
import type { MottoDto } from '../../../lib/app/api/mottosApi';
import { MAX_MOTTO_EXTRA, MAX_MOTTO_TEXT, mottoInputFromFields } from '../../../lib/app/rules/mottoRules';
import { confirmAction } from '../../../lib/app/ui/confirmAction';
import { FormField, FormMessage } from '../FormField';
import './mottos.css';

export interface MottoEditorDialogProps {
  open: boolean;
  /** The motto to edit; null for a new one. */
  motto: MottoDto | null;
  onClose: () => void;
}

export function MottoEditorDialog({ open, motto, onClose }: MottoEditorDialogProps) {
  const { addMotto, editMotto, removeMotto } = useMottos();
  const [text, setText] = useState('');
  const [author, setAuthor] = useState('');
  const [note, setNote] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const textRef = useRef<TextAreaRef>(null);

  useEffect(() => {
    if (!open) return;
    setText(motto?.text ?? '');
    setAuthor(motto?.author ?? '');
    setNote(motto?.note ?? '');
    setError(null);
    setBusy(false);
  }, [open, motto]);

  /** Runs a call with the dialog busy; closes on success, shows the failure inline (an ended session closes). */
  const run = async (call: () => Promise<unknown>, fallback: string) => {
    setBusy(true);
    setError(null);
    try {
      await call();
      onClose();
    } catch (err) {
      const message = formatAppUserError(err, fallback);
      if (message === null) onClose();
      else setError(message);
    } finally {
      setBusy(false);
    }
  };

  const save = () => {
    const input = mottoInputFromFields(text, author, note);
    if (!input || busy) return;
    void run(() => (motto ? editMotto(motto.id, input) : addMotto(input)), '保存失败');
  };

  const askDelete = () => {
    if (!motto || busy) return;
    confirmAction({
      title: '删除座右铭',
      content: '确定要删除这条座右铭吗？',
      okText: '删除',
      okButtonProps: { danger: true },
      onOk: () => run(() => removeMotto(motto.id), '删除失败'),
    });
  };

  const saveDisabled = text.trim() === '' || busy;
  const footer = motto ? (
    <div className="motto-editor-footer">
      <Button danger disabled={busy} onClick={askDelete}>
        删除
      </Button>
      <Button type="primary" loading={busy} disabled={saveDisabled} onClick={save}>
        保存
      </Button>
    </div>
  ) : (
    <Button type="primary" loading={busy} disabled={saveDisabled} onClick={save}>
      创建
    </Button>
  );

  return (
    <Modal
      open={open}
      title={motto ? '编辑座右铭' : '新建座右铭'}
      width={480}
      centered
      destroyOnHidden
      footer={footer}
      onCancel={onClose}
      afterOpenChange={(visible) => {
        if (visible) textRef.current?.focus();
      }}
    >
      <FormField label="正文" htmlFor="motto-editor-text">
        <Input.TextArea
          id="motto-editor-text"
          rootClassName="motto-editor-text"
          ref={textRef}
          aria-required
          placeholder="录入你最想每天看到的句子"
          autoSize={{ minRows: 3, maxRows: 6 }}
          maxLength={MAX_MOTTO_TEXT}
          showCount
          value={text}
          onChange={(e) => setText(e.target.value)}
        />
      </FormField>
      <FormField label="作者" htmlFor="motto-editor-author">
        <Input
          id="motto-editor-author"
          placeholder="作者（可选）"
          maxLength={MAX_MOTTO_EXTRA}
          value={author}
          onChange={(e) => setAuthor(e.target.value)}
        />
      </FormField>
      <FormField label="备注" htmlFor="motto-editor-note">
        <Input
          id="motto-editor-note"
          placeholder="来源或备注（可选）"
          maxLength={MAX_MOTTO_EXTRA}
          value={note}
          onChange={(e) => setNote(e.target.value)}
        />
      </FormField>
      <FormMessage message={error} />
    </Modal>
  );
}
