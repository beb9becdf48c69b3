// A thought shown whole, as formatted text; from the archive it can also be restored or deleted for good.
import { Button, Modal } from 'antd';
import { useMemo, useState } from 'react';
import type { ThoughtDto } from '../../lib/app/api/thoughtsApi';
import { sanitizeThoughtHtml } from '../../lib/app/ui/safeHtml';

export function ThoughtDetailDialog({
  thought,
  fromArchive,
  onClose,
  onRestore,
  onDelete,
}: {
  thought: ThoughtDto | null;
  fromArchive: boolean;
  onClose: () => void;
  /** Each asks first and resolves once the question is answered and the call has run. */
  onRestore: (thought: ThoughtDto) => Promise<boolean>;
  onDelete: (thought: ThoughtDto) => Promise<boolean>;
}) {
  const [busy, setBusy] = useState<'restore' | 'delete' | null>(null);
  const html = useMemo(() => sanitizeThoughtHtml(thought?.bodyHtml), [thought]);

  const run = async (kind: 'restore' | 'delete') => {
    if (!thought) return;
    setBusy(kind);
    try {
      const done = await (kind === 'restore' ? onRestore(thought) : onDelete(thought));
      if (done) onClose();
    } finally {
      setBusy(null);
    }
  };

  const footer = [
    ...(fromArchive
      ? [
          <Button key="restore" loading={busy === 'restore'} onClick={() => void run('restore')}>
            恢复
          </Button>,
          <Button key="delete" danger loading={busy === 'delete'} onClick={() => void run('delete')}>
            永久删除
          </Button>,
        ]
      : []),
    <Button key="close" type="primary" onClick={onClose}>
      关闭
    </Button>,
  ];

  return (
    <Modal open={thought !== null} title="详情" width={640} centered onCancel={onClose} footer={footer}>
      {/* sanitised above: only the editor's own formatting survives */}
      <div className="thought-detail-body" dangerouslySetInnerHTML={{ __html: html }} />
    </Modal>
  );
}
