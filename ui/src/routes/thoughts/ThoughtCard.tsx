// One thought in a list: the excerpt, its tags, the day it was written, and its actions on hover.
import { EditOutlined, MoreOutlined } from '@ant-design/icons';
import { Button, Dropdown, Tag } from 'antd';
import type { KeyboardEvent, MouseEvent } from 'react';
import type { ThoughtDto } from '../../lib/app/api/thoughtsApi';
import { thoughtTagLabel } from '../../lib/app/rules/thoughtText';

export interface ThoughtCardAction {
  key: string;
  label: string;
  run: (thought: ThoughtDto) => void;
}

function monthDay(createdAt: string): string {
  const date = new Date(createdAt);
  if (Number.isNaN(date.getTime())) return '';
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${pad(date.getMonth() + 1)}/${pad(date.getDate())}`;
}

export function ThoughtCard({
  thought,
  actions,
  onOpen,
  onEdit,
}: {
  thought: ThoughtDto;
  actions: ThoughtCardAction[];
  onOpen: (thought: ThoughtDto) => void;
  onEdit: (thought: ThoughtDto) => void;
}) {
  const stop = (event: MouseEvent) => event.stopPropagation();
  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      onOpen(thought);
    }
  };
  return (
    <article className="thought-card" tabIndex={0} onClick={() => onOpen(thought)} onKeyDown={onKeyDown}>
      <div className="thought-card-main">
        <div className="thought-card-excerpt">{thought.excerpt || '（无内容）'}</div>
        {thought.tags?.length > 0 && (
          <div className="thought-card-tags">
            {thought.tags.map((tag) => (
              <Tag key={tag.id} className="thought-card-tag">
                {thoughtTagLabel(tag)}
              </Tag>
            ))}
          </div>
        )}
      </div>
      <div className="thought-card-side">
        <div className="thought-card-actions" onClick={stop} onKeyDown={(e) => e.stopPropagation()}>
          <Button size="small" type="text" icon={<EditOutlined />} aria-label="编辑" onClick={() => onEdit(thought)} />
          <Dropdown
            trigger={['click']}
            menu={{
              items: actions.map((a) => ({ key: a.key, label: a.label })),
              onClick: ({ key, domEvent }) => {
                domEvent.stopPropagation();
                actions.find((a) => a.key === key)?.run(thought);
              },
            }}
          >
            <Button size="small" type="text" icon={<MoreOutlined />} aria-label="更多" />
          </Dropdown>
        </div>
        <time className="thought-card-date" dateTime={thought.createdAt}>
          {monthDay(thought.createdAt)}
        </time>
      </div>
    </article>
  );
}
