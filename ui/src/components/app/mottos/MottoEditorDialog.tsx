// Creating, changing and deleting one motto: its text, and an optional author and note.
import { Input } from 'antd';
import type { TextAreaRef } from 'antd/es/input/TextArea';
import { useEffect, useRef, useState } from 'react';
import { useMottos } from '../../../contexts/app/MottoProvider';
import type { MottoDto } from '../../../lib/app/api/mottosApi';
import { MAX_MOTTO_EXTRA, MAX_MOTTO_TEXT, mottoInputFromFields } from '../../../lib/app/rules/mottoRules';
import { EntryEditorDialog, useEntryEditorCalls } from '../EntryEditorDialog';
import { FormField } from '../FormField';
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
  const { busy, error, reset, save: saveWith, askDelete: askDeleteWith } = useEntryEditorCalls(onClose);
  const textRef = useRef<TextAreaRef>(null);

  useEffect(() => {
    if (!open) return;
    setText(motto?.text ?? '');
    setAuthor(motto?.author ?? '');
    setNote(motto?.note ?? '');
    reset();
  }, [open, motto, reset]);

  const save = () => {
    const input = mottoInputFromFields(text, author, note);
    if (input) saveWith(() => (motto ? editMotto(motto.id, input) : addMotto(input)));
  };

  const askDelete = () => {
    if (motto) askDeleteWith('删除座右铭', '确定要删除这条座右铭吗？', () => removeMotto(motto.id));
  };

  return (
    <EntryEditorDialog
      open={open}
      title={motto ? '编辑座右铭' : '新建座右铭'}
      width={480}
      editing={motto !== null}
      busy={busy}
      error={error}
      canSave={text.trim() !== ''}
      onSave={save}
      onDelete={askDelete}
      onClose={onClose}
      firstField={textRef}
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
    </EntryEditorDialog>
  );
}
