// The side panel: the note count and heatmap, the tag list that filters the main list, the way into the archive.
import { DownOutlined, InboxOutlined, RightOutlined } from '@ant-design/icons';
import { Button } from 'antd';
import { useThoughts } from '../../contexts/app/ThoughtProvider';
import { thoughtTagLabel } from '../../lib/app/rules/thoughtText';
import { PREF_THOUGHT_TAG_LIST_EXPANDED, usePrefFlag } from '../../lib/app/storage/prefs';
import { ThoughtHeatmap } from './ThoughtHeatmap';

export function ThoughtSidePanel({
  heatmapVisible,
  dateFilter,
  tagFilter,
  onDateFilter,
  onTagFilter,
  onOpenArchive,
}: {
  heatmapVisible: boolean;
  dateFilter: string | null;
  tagFilter: string | null;
  onDateFilter: (date: string | null) => void;
  onTagFilter: (tagId: string | null) => void;
  onOpenArchive: () => void;
}) {
  const { ready, stats, tags } = useThoughts();
  const [expanded, setExpanded] = usePrefFlag(PREF_THOUGHT_TAG_LIST_EXPANDED, true);

  if (!ready) return <aside className="thought-side">加载中…</aside>;
  if (!stats) return <aside className="thought-side">暂无统计</aside>;

  const toggle = () => setExpanded(!expanded);
  return (
    <aside className="thought-side" aria-label="思考统计">
      {heatmapVisible && (
        <section className="thought-side-stats">
          <div className="thought-side-count">
            <span className="thought-side-count-number">{stats.noteCount}</span>
            <span>笔记</span>
          </div>
          <ThoughtHeatmap stats={stats} selectedDate={dateFilter} onSelect={onDateFilter} />
        </section>
      )}
      <section className="thought-side-tags">
        <div className="thought-side-tags-head">
          <button type="button" className="thought-side-tags-title" onClick={toggle}>
            全部标签
          </button>
          <Button
            type="text"
            size="small"
            aria-label={expanded ? '收起标签列表' : '展开标签列表'}
            icon={expanded ? <DownOutlined /> : <RightOutlined />}
            onClick={toggle}
          />
        </div>
        {expanded &&
          (tags.length === 0 ? (
            <div className="thought-side-empty">暂无标签</div>
          ) : (
            <ul className="thought-side-tag-list">
              {tags.map((tag) => (
                <li key={tag.id}>
                  <button
                    type="button"
                    className={tag.id === tagFilter ? 'thought-side-tag is-selected' : 'thought-side-tag'}
                    aria-pressed={tag.id === tagFilter}
                    onClick={() => onTagFilter(tag.id === tagFilter ? null : tag.id)}
                  >
                    {thoughtTagLabel(tag)}
                  </button>
                </li>
              ))}
            </ul>
          ))}
      </section>
      <button type="button" className="thought-side-archive" onClick={onOpenArchive}>
        <InboxOutlined aria-hidden />
        <span>已归档</span>
      </button>
    </aside>
  );
}
