// Writing a new thought or editing one: the rich-text body (its own chunk, loaded on first open) and the tags.
import { Button, Modal, Select } from 'antd';
import { lazy, Suspense, useEffect, useRef, useState } from 'react';
import { useThoughts } from '../../contexts/app/ThoughtProvider';
import { formatAppUserError } from '../../lib/app/api/apiErrors';
import type { ThoughtDto } from '../../lib/app/api/thoughtsApi';
import { plainTextFromHtml, thoughtTagLabel } from '../../lib/app/rules/thoughtText';
import { appMessage } from '../../lib/app/ui/appMessage';
import { sanitizeThoughtHtml } from '../../lib/app/ui/safeHtml';

const RichTextEditor = lazy(() => import('./RichTextEditor'));

export function ThoughtEditorDialog({
  open,
  thought,
  onClose,
  onSaved,
  onManageTags,
}: {
  open: boolean;
  thought: ThoughtDto | null;
  onClose: () => void;
  onSaved: () => void;
  onManageTags: () => void;
}) {
  const { tags, createThought, updateThought } = useThoughts();
  const [initialHtml, setInitialHtml] = useState('');
  const html = useRef('');
  const [tagIds, setTagIds] = useState<string[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  // a new editor for each opening, so it starts from the thought it was opened for
  const [session, setSession] = useState(0);

  useEffect(() => {
    if (!open) return;
    const start = sanitizeThoughtHtml(thought?.bodyHtml ?? '');
    setInitialHtml(start);
    html.current = start;
    setTagIds(thought?.tagIds ?? []);
    setError(null);
    setSession((s) => s + 1);
  }, [open, thought]);

  const save = async () => {
    if (saving) return;
    if (plainTextFromHtml(html.current) === '') {
      setError('请输入内容');
      return;
    }
    setSaving(true);
    setError(null);
    try {
      const input = { bodyHtml: html.current, tagIds };
      if (thought) await updateThought(thought.id, input);
      else await createThought(input);
      onClose();
      onSaved();
    } catch (err) {
      const message = formatAppUserError(err, '保存失败');
      if (message !== null) {
        setError(message || '保存失败');
        appMessage().error(message || '保存失败');
      }
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal
      open={open}
      title={thought ? '编辑思考' : '写下思考'}
      width={640}
      centered
      destroyOnHidden
      onCancel={onClose}
      footer={[
        <Button key="cancel" onClick={onClose}>
          取消
        </Button>,
        <Button key="save" type="primary" loading={saving} onClick={() => void save()}>
          保存
        </Button>,
      ]}
    >
      <Suspense fallback={<div className="rich-editor-pending" />}>
        {open && (
          <RichTextEditor
            key={session}
            initialHtml={initialHtml}
            onChange={(next) => {
              html.current = next;
            }}
          />
        )}
      </Suspense>
      <div className="thought-editor-tags-head">
        <label htmlFor="thought-editor-tags">标签</label>
        <Button type="link" size="small" onClick={onManageTags}>
          管理标签
        </Button>
      </div>
      <Select
        id="thought-editor-tags"
        mode="multiple"
        allowClear
        placeholder="选择标签"
        className="thought-editor-tags"
        value={tagIds}
        onChange={setTagIds}
        options={tags.map((t) => ({ value: t.id, label: thoughtTagLabel(t) }))}
        optionFilterProp="label"
      />
      {error && (
        <div className="thought-form-error" role="alert">
          {error}
        </div>
      )}
    </Modal>
  );
}
