// The thought tags in the user's order: drag to reorder, edit, delete, add.
import { DeleteOutlined, EditOutlined, HolderOutlined } from '@ant-design/icons';
import { Button, Modal } from 'antd';
import { useCallback, useEffect, useState } from 'react';
import { SortableList } from '../../components/app/SortableList';
import { useThoughts } from '../../contexts/app/ThoughtProvider';
import { formatAppUserError } from '../../lib/app/api/apiErrors';
import type { ThoughtTagDto } from '../../lib/app/api/thoughtsApi';
import { thoughtTagLabel } from '../../lib/app/rules/thoughtText';
import { appMessage } from '../../lib/app/ui/appMessage';
import { confirmAction } from '../../lib/app/ui/confirmAction';
import { TagEditorDialog } from './TagEditorDialog';

const tagId = (t: ThoughtTagDto) => t.id;

export function TagManagerDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { ready, tags, deleteTag, reorderTags } = useThoughts();
  const [editor, setEditor] = useState<{ open: boolean; tag: ThoughtTagDto | null }>({ open: false, tag: null });

  // closing the manager resets its editor
  useEffect(() => {
    if (!open) setEditor({ open: false, tag: null });
  }, [open]);

  const onReorder = useCallback(
    (ids: string[]) =>
      reorderTags(ids).catch((err: unknown) => {
        appMessage().error('排序失败，请稍后重试');
        throw err;
      }),
    [reorderTags],
  );

  const askDelete = (tag: ThoughtTagDto) => {
    const label = thoughtTagLabel(tag);
    confirmAction({
      title: '删除标签',
      content: `确定删除「${label}」？关联的思考将移除此标签。`,
      okText: '删除',
      okButtonProps: { danger: true },
      onOk: async () => {
        try {
          await deleteTag(tag.id);
          setEditor((e) => (e.tag?.id === tag.id ? { open: false, tag: null } : e));
          appMessage().success('标签已删除');
        } catch (err) {
          const message = formatAppUserError(err, '删除失败');
          if (message !== null) appMessage().error(message || '删除失败');
        }
      },
    });
  };

  let body;
  if (!ready) body = <div className="tag-manager-status">加载中…</div>;
  else if (tags.length === 0) body = <div className="tag-manager-status">暂无标签</div>;
  else
    body = (
      <SortableList
        items={tags}
        getId={tagId}
        itemLabel={thoughtTagLabel}
        direction="vertical"
        className="tag-manager-list"
        onReorder={onReorder}
        renderItem={(tag, handle, { overlay }) => (
          <div className={overlay ? 'tag-manager-row is-overlay' : 'tag-manager-row'}>
            <span {...handle} className="tag-manager-handle" role="button" aria-label="拖动排序" tabIndex={0}>
              <HolderOutlined aria-hidden />
            </span>
            <span className="tag-manager-label">{thoughtTagLabel(tag)}</span>
            {!overlay && (
              <>
                <Button
                  size="small"
                  type="text"
                  icon={<EditOutlined />}
                  aria-label="编辑"
                  onClick={() => setEditor({ open: true, tag })}
                />
                <Button
                  size="small"
                  type="text"
                  danger
                  icon={<DeleteOutlined />}
                  aria-label="删除"
                  onClick={() => askDelete(tag)}
                />
              </>
            )}
          </div>
        )}
      />
    );

  return (
    <>
      <Modal
        open={open}
        title="管理标签"
        width={480}
        centered
        onCancel={onClose}
        footer={[
          ...(ready
            ? [
                <Button key="new" onClick={() => setEditor({ open: true, tag: null })}>
                  新增
                </Button>,
              ]
            : []),
          <Button key="done" type="primary" onClick={onClose}>
            完成
          </Button>,
        ]}
      >
        <p className="tag-manager-intro">为思考添加标签，便于分类回顾</p>
        {body}
      </Modal>
      <TagEditorDialog
        open={open && editor.open}
        tag={editor.tag}
        onClose={() => setEditor({ open: false, tag: null })}
      />
    </>
  );
}
