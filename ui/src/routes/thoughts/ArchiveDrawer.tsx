// The archived thoughts, page by page; loaded each time the drawer opens and whenever the archive changes.
import { Drawer } from 'antd';
import { useRef } from 'react';
import { useThoughts } from '../../contexts/app/ThoughtProvider';
import type { ThoughtDto } from '../../lib/app/api/thoughtsApi';
import type { ThoughtCardAction } from './ThoughtCard';
import { ThoughtList } from './ThoughtList';
import { useThoughtPages } from './useThoughtPages';

const ARCHIVED = { archived: true } as const;

export function ArchiveDrawer({
  open,
  refreshKey,
  onClose,
  onOpen,
  onEdit,
  onRestore,
}: {
  open: boolean;
  refreshKey: number;
  onClose: () => void;
  onOpen: (thought: ThoughtDto) => void;
  onEdit: (thought: ThoughtDto) => void;
  onRestore: (thought: ThoughtDto) => void;
}) {
  const { loadThoughts } = useThoughts();
  const pages = useThoughtPages(loadThoughts, ARCHIVED, { enabled: open, refreshKey });
  const scroll = useRef<HTMLDivElement>(null);
  const actions: ThoughtCardAction[] = [{ key: 'restore', label: '恢复', run: onRestore }];
  return (
    <Drawer open={open} title="已归档" size={480} onClose={onClose} styles={{ body: { padding: 0 } }}>
      <div ref={scroll} className="thought-archive-scroll">
        <ThoughtList
          pages={pages}
          emptyText="暂无已归档思考"
          scrollRoot={scroll}
          actions={actions}
          onOpen={onOpen}
          onEdit={onEdit}
        />
      </div>
    </Drawer>
  );
}
