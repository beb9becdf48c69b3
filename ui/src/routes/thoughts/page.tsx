// The thoughts screen: the side panel (statistics, heatmap, tags, archive), the paged list of thoughts with its
// filters, and the dialogs to write, tag, read, archive, restore, delete and share thoughts.
import { SettingOutlined } from '@ant-design/icons';
import { Button, Tag } from 'antd';
import { lazy, Suspense, useCallback, useMemo, useRef, useState } from 'react';
import { useThoughts } from '../../contexts/app/ThoughtProvider';
import { formatAppUserError } from '../../lib/app/api/apiErrors';
import type { ThoughtDto } from '../../lib/app/api/thoughtsApi';
import { thoughtTagLabel } from '../../lib/app/rules/thoughtText';
import { PREF_THOUGHT_HEATMAP_VISIBLE, PREF_THOUGHT_SIDEBAR_OPEN, usePrefFlag } from '../../lib/app/storage/prefs';
import { appMessage } from '../../lib/app/ui/appMessage';
import { confirmAction, type ConfirmActionProps } from '../../lib/app/ui/confirmAction';
import { ArchiveDrawer } from './ArchiveDrawer';
import type { ThoughtCardAction } from './ThoughtCard';
import { ThoughtDetailDialog } from './ThoughtDetailDialog';
import { ThoughtEditorDialog } from './ThoughtEditorDialog';
import { ThoughtList } from './ThoughtList';
import { ThoughtSettingsDialog } from './ThoughtSettingsDialog';
import { ThoughtSidePanel } from './ThoughtSidePanel';
import { TagManagerDialog } from './TagManagerDialog';
import { useThoughtPages } from './useThoughtPages';
import '../../components/app/screenLayout.css';
import './thoughtsScreen.css';

const ShareDialog = lazy(() => import('./ShareDialog'));

/**
 * Asks, then runs the action with a toast for its outcome. Resolves true when the action succeeded, false when
 * the question was cancelled or the action failed; the dialog closes either way.
 */
function askAndRun(
  question: ConfirmActionProps,
  action: () => Promise<unknown>,
  done: string,
  failed: string,
): Promise<boolean> {
  return new Promise((resolve) => {
    confirmAction({
      ...question,
      onCancel: () => resolve(false),
      onOk: async () => {
        try {
          await action();
          appMessage().success(done);
          resolve(true);
        } catch (err) {
          const message = formatAppUserError(err, failed);
          if (message !== null) appMessage().error(message || failed);
          resolve(false);
        }
      },
    });
  });
}

const RESTORE_QUESTION: ConfirmActionProps = {
  title: '恢复思考',
  content: '恢复后将重新出现在默认列表中。',
  okText: '恢复',
};

export default function ThoughtsPage() {
  const { tags, loadThoughts, archiveThought, restoreThought, deleteThought } = useThoughts();
  const [sidebarOpen, setSidebarOpen] = usePrefFlag(PREF_THOUGHT_SIDEBAR_OPEN, true);
  const [heatmapVisible, setHeatmapVisible] = usePrefFlag(PREF_THOUGHT_HEATMAP_VISIBLE, true);
  const [dateFilter, setDateFilter] = useState<string | null>(null);
  const [tagFilter, setTagFilter] = useState<string | null>(null);
  const [archiveRefresh, setArchiveRefresh] = useState(0);
  const [editor, setEditor] = useState<{ open: boolean; thought: ThoughtDto | null }>({ open: false, thought: null });
  const [detail, setDetail] = useState<{ thought: ThoughtDto | null; fromArchive: boolean }>({
    thought: null,
    fromArchive: false,
  });
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [tagManagerOpen, setTagManagerOpen] = useState(false);
  const [archiveOpen, setArchiveOpen] = useState(false);
  const [sharing, setSharing] = useState<ThoughtDto | null>(null);
  const scroll = useRef<HTMLDivElement>(null);

  const query = useMemo(() => ({ archived: false, localDate: dateFilter, tagId: tagFilter }), [dateFilter, tagFilter]);
  const onListError = useCallback((message: string) => appMessage().error(message), []);
  const pages = useThoughtPages(loadThoughts, query, { enabled: true, onError: onListError });
  const { reload } = pages;

  const afterArchiveChange = useCallback(() => {
    reload();
    setArchiveRefresh((n) => n + 1);
  }, [reload]);

  const openEditor = useCallback((thought: ThoughtDto | null) => setEditor({ open: true, thought }), []);
  const requestArchive = useCallback(
    (thought: ThoughtDto) =>
      void askAndRun(
        {
          title: '归档思考',
          content: '归档后将从默认列表隐藏，可在「已归档」中查看。',
          okText: '归档',
        },
        () => archiveThought(thought.id),
        '已归档',
        '归档失败',
      ).then((ok) => ok && afterArchiveChange()),
    [archiveThought, afterArchiveChange],
  );
  const requestRestore = useCallback(
    async (thought: ThoughtDto) => {
      const ok = await askAndRun(RESTORE_QUESTION, () => restoreThought(thought.id), '已恢复', '恢复失败');
      if (ok) afterArchiveChange();
      return ok;
    },
    [restoreThought, afterArchiveChange],
  );
  const requestDelete = useCallback(
    async (thought: ThoughtDto) => {
      const ok = await askAndRun(
        {
          title: '永久删除',
          content: '删除后无法恢复，确定继续？',
          okText: '删除',
          okButtonProps: { danger: true },
        },
        () => deleteThought(thought.id),
        '已删除',
        '删除失败',
      );
      if (ok) afterArchiveChange();
      return ok;
    },
    [deleteThought, afterArchiveChange],
  );

  const listActions: ThoughtCardAction[] = [
    { key: 'share', label: '分享', run: setSharing },
    { key: 'archive', label: '归档', run: requestArchive },
  ];

  let emptyText = '暂无思考，点击「写下思考」开始';
  if (dateFilter) emptyText = '该日暂无思考';
  else if (tagFilter) emptyText = '该标签下暂无思考';
  const filterTag = tagFilter === null ? null : tags.find((t) => t.id === tagFilter);

  const openTagManager = () => {
    setSettingsOpen(false);
    setTagManagerOpen(true);
  };

  return (
    <div className={sidebarOpen ? 'thoughts-screen with-side' : 'thoughts-screen'}>
      {sidebarOpen && (
        <ThoughtSidePanel
          heatmapVisible={heatmapVisible}
          dateFilter={dateFilter}
          tagFilter={tagFilter}
          onDateFilter={setDateFilter}
          onTagFilter={setTagFilter}
          onOpenArchive={() => setArchiveOpen(true)}
        />
      )}
      <main className="thoughts-main">
        <header className="thoughts-header">
          <div>
            <h1 className="screen-title">思虑深远</h1>
            <div className="thoughts-subtitle">反以观往，复以验来</div>
          </div>
          <div className="thoughts-header-actions">
            <Button icon={<SettingOutlined />} aria-label="设置" onClick={() => setSettingsOpen(true)} />
            <Button type="primary" onClick={() => openEditor(null)}>
              写下思考
            </Button>
          </div>
        </header>
        {tagFilter !== null && (
          <div className="thoughts-filter">
            <Tag closable closeIcon onClose={() => setTagFilter(null)} className="thoughts-filter-chip">
              标签：{filterTag ? thoughtTagLabel(filterTag) : '未知'}
            </Tag>
          </div>
        )}
        <div ref={scroll} className="thoughts-scroll">
          <ThoughtList
            pages={pages}
            emptyText={emptyText}
            scrollRoot={scroll}
            actions={listActions}
            onOpen={(thought) => setDetail({ thought, fromArchive: false })}
            onEdit={openEditor}
          />
        </div>
      </main>

      {/* Dialogs that open over others mount only while open: a dialog's layer is placed when it mounts, so
          the one opened last is on top. */}
      {editor.open && (
        <ThoughtEditorDialog
          open
          thought={editor.thought}
          onClose={() => setEditor((e) => ({ ...e, open: false }))}
          onSaved={afterArchiveChange}
          onManageTags={() => setTagManagerOpen(true)}
        />
      )}
      {tagManagerOpen && <TagManagerDialog open onClose={() => setTagManagerOpen(false)} />}
      {detail.thought !== null && (
        <ThoughtDetailDialog
          thought={detail.thought}
          fromArchive={detail.fromArchive}
          onClose={() => setDetail((d) => ({ ...d, thought: null }))}
          onRestore={requestRestore}
          onDelete={requestDelete}
        />
      )}
      <ThoughtSettingsDialog
        open={settingsOpen}
        sidebarOpen={sidebarOpen}
        heatmapVisible={heatmapVisible}
        onSidebarOpen={setSidebarOpen}
        onHeatmapVisible={setHeatmapVisible}
        onManageTags={openTagManager}
        onClose={() => setSettingsOpen(false)}
      />
      <ArchiveDrawer
        open={archiveOpen}
        refreshKey={archiveRefresh}
        onClose={() => setArchiveOpen(false)}
        onOpen={(thought) => setDetail({ thought, fromArchive: true })}
        onEdit={openEditor}
        onRestore={(thought) => void requestRestore(thought)}
      />
      {sharing !== null && (
        <Suspense fallback={null}>
          <ShareDialog thought={sharing} onClose={() => setSharing(null)} />
        </Suspense>
      )}
    </div>
  );
}
