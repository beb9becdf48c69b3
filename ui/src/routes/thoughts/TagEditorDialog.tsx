// Naming a thought tag and picking its emoji.
import { Button, Input, Modal, type InputRef } from 'antd';
import { useEffect, useRef, useState } from 'react';
import { useThoughts } from '../../contexts/app/ThoughtProvider';
import { formatAppUserError } from '../../lib/app/api/apiErrors';
import type { ThoughtTagDto } from '../../lib/app/api/thoughtsApi';
import { judgeEmojiInput } from '../../lib/app/rules/emojiInput';
import { appMessage } from '../../lib/app/ui/appMessage';

const PRESET_EMOJI = [
  '🧠',
  '💡',
  '📌',
  '⭐',
  '🔥',
  '✅',
  '📝',
  '🎯',
  '💭',
  '🌱',
  '📚',
  '✨',
  '🎨',
  '🚀',
  '❤️',
  '🌙',
  '☀️',
  '🍅',
  '📅',
  '🔖',
];

export function TagEditorDialog({
  open,
  tag,
  onClose,
}: {
  open: boolean;
  /** The tag being edited; null for a new one. */
  tag: ThoughtTagDto | null;
  onClose: () => void;
}) {
  const { createTag, updateTag } = useThoughts();
  const [name, setName] = useState('');
  const [emoji, setEmoji] = useState('');
  const [emojiError, setEmojiError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const nameInput = useRef<InputRef>(null);

  useEffect(() => {
    if (!open) return;
    setName(tag?.name ?? '');
    setEmoji(tag?.emoji ?? '');
    setEmojiError(null);
  }, [open, tag]);

  const close = () => {
    setName('');
    setEmoji('');
    setEmojiError(null);
    onClose();
  };

  const onEmojiChange = (text: string) => {
    const judged = judgeEmojiInput(text);
    if (judged.kind === 'reject') {
      setEmojiError('仅支持 emoji');
      return;
    }
    setEmojiError(null);
    setEmoji(judged.kind === 'clear' ? '' : judged.emoji);
  };

  const save = async () => {
    const trimmed = name.trim();
    if (trimmed === '' || saving) return;
    setSaving(true);
    try {
      if (tag) {
        await updateTag(tag.id, { name: trimmed, emoji: emoji || null });
        appMessage().success('标签已更新');
      } else {
        await createTag(trimmed, emoji || null);
        appMessage().success('标签已创建');
      }
      close();
    } catch (err) {
      const message = formatAppUserError(err, tag ? '更新失败' : '创建失败');
      if (message !== null) appMessage().error(message || (tag ? '更新失败' : '创建失败'));
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal
      open={open}
      title={tag ? '编辑标签' : '新建标签'}
      width={480}
      centered
      onCancel={close}
      afterOpenChange={(visible) => {
        if (visible) nameInput.current?.focus();
      }}
      footer={[
        <Button key="cancel" onClick={close}>
          取消
        </Button>,
        <Button key="save" type="primary" loading={saving} onClick={() => void save()}>
          {tag ? '保存' : '添加'}
        </Button>,
      ]}
    >
      <div className="tag-editor-presets" role="group" aria-label="常用 emoji">
        {PRESET_EMOJI.map((preset) => (
          <button
            key={preset}
            type="button"
            className={preset === emoji ? 'tag-editor-preset is-selected' : 'tag-editor-preset'}
            aria-label={preset}
            onClick={() => {
              setEmoji(preset);
              setEmojiError(null);
            }}
          >
            {preset}
          </button>
        ))}
      </div>
      <div className="tag-editor-fields">
        <Input
          className="tag-editor-emoji"
          aria-label="emoji"
          placeholder="🏷"
          maxLength={8}
          value={emoji}
          onChange={(e) => onEmojiChange(e.target.value)}
        />
        <Input
          ref={nameInput}
          aria-label="标签名称"
          placeholder="标签名称"
          maxLength={64}
          value={name}
          onChange={(e) => setName(e.target.value)}
          onPressEnter={() => void save()}
        />
      </div>
      {emojiError && (
        <div className="thought-form-error" role="alert">
          {emojiError}
        </div>
      )}
    </Modal>
  );
}
