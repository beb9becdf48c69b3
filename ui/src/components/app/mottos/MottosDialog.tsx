// "座右铭": the user's own sentences for the daily quote, the switch that prefers them over the library, and
// the list in the order the quote takes them (drag to reorder, click to edit).
import { Button, Modal, Switch } from 'antd';
import { useState, type KeyboardEvent } from 'react';
import { useMottos } from '../../../contexts/app/MottoProvider';
import type { MottoDto } from '../../../lib/app/api/mottosApi';
import { toastFailure } from '../../../lib/app/ui/appMessage';
import { SortableList } from '../SortableList';
import { useReorderWithToast } from '../useReorderWithToast';
import { MottoEditorDialog } from './MottoEditorDialog';
import { mottoByline, MAX_MOTTOS } from '../../../lib/app/rules/mottoRules';
import '../entryList.css';
import './mottos.css';

const mottoId = (m: MottoDto) => m.id;
const mottoText = (m: MottoDto) => m.text;

interface EditorState {
  open: boolean;
  motto: MottoDto | null;
}

export function MottosDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { ready, items, priorityEnabled, setPriority, reorderMottos } = useMottos();
  const onReorder = useReorderWithToast(reorderMottos);
  const [editor, setEditor] = useState<EditorState>({ open: false, motto: null });
  const openEditor = (motto: MottoDto | null) => setEditor({ open: true, motto });

  const changePriority = (enabled: boolean) => {
    // the switch follows the store, so a refusal leaves it as it was
    setPriority(enabled).catch((err: unknown) => toastFailure(err, '更新座右铭偏好失败，请稍后重试'));
  };

  let body;
  if (!ready) {
    body = <div className="entry-list-status">加载中…</div>;
  } else if (items.length === 0) {
    body = (
      <div className="entry-list-empty">
        <div>暂无座右铭</div>
        <Button type="primary" onClick={() => openEditor(null)}>
          新建座右铭
        </Button>
      </div>
    );
  } else {
    body = (
      <SortableList
        items={items}
        getId={mottoId}
        itemLabel={mottoText}
        direction="vertical"
        dropOn="nearest"
        className="entry-list"
        onReorder={onReorder}
        renderItem={(motto, handle, { overlay }) => {
          const byline = mottoByline(motto);
          return (
            <div
              {...handle}
              className={overlay ? 'entry-list-row entry-list-row-overlay' : 'entry-list-row'}
              onClick={() => openEditor(motto)}
              onKeyDown={(event: KeyboardEvent<HTMLElement>) => {
                // Space picks the row up to move it; Enter opens it
                if (event.key === 'Enter') openEditor(motto);
                else handle.onKeyDown?.(event);
              }}
            >
              <div className="mottos-row-text">{motto.text}</div>
              {byline && <div className="mottos-row-byline">{byline}</div>}
            </div>
          );
        }}
      />
    );
  }

  const footer = [
    ...(ready && items.length > 0
      ? [
          <Button key="new" disabled={items.length >= MAX_MOTTOS} onClick={() => openEditor(null)}>
            新建座右铭
          </Button>,
        ]
      : []),
    <Button key="done" type="primary" onClick={onClose}>
      完成
    </Button>,
  ];

  return (
    <>
      <Modal open={open} title="座右铭" width={480} centered footer={footer} onCancel={onClose}>
        <p className="entry-list-intro mottos-intro">
          录入你最想每天看到的句子（最多 10
          条）。开启「座右铭优先」后，与君共勉弹窗将只展示你的座右铭，并按下方顺序逐日轮换；关闭优先时仍使用系统名句库。
        </p>
        <label className="mottos-priority">
          <span>座右铭优先</span>
          <Switch checked={priorityEnabled} onChange={changePriority} />
        </label>
        {body}
      </Modal>
      <MottoEditorDialog
        open={editor.open}
        motto={editor.motto}
        onClose={() => setEditor((e) => ({ ...e, open: false }))}
      />
    </>
  );
}
