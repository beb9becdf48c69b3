// The dialog that creates a task or edits one: title, due time, category, quadrant and note. Shared by every
// screen that lists tasks; the screen decides what saving does.
import { CheckOutlined } from '@ant-design/icons';
import { Button, DatePicker, Input, Modal, Select, type InputRef } from 'antd';
import dayjs, { type Dayjs } from 'dayjs';
import '../../../lib/app/ui/dayjsLocale';
import { useEffect, useEffectEvent, useId, useRef, useState, type FormEvent } from 'react';
import { formatAppUserError } from '../../../lib/app/api/apiErrors';
import { appPalette } from '../../../lib/app/ui/appPalette';
import type { CategoryDto } from '../../../lib/app/rules/categoryColor';
import {
  QUADRANT_DOT_COLORS,
  QUADRANT_LABELS,
  TASK_QUADRANTS,
  type TaskQuadrant,
} from '../../../lib/app/rules/quadrant';
import type { Task, TaskInput } from '../../../lib/app/rules/taskRecord';
import {
  initialEditorFields,
  taskInputFromEditor,
  toMinute,
  type TaskEditorFields,
} from '../../../lib/app/rules/taskEditorRules';
import { EditorRow } from '../EditorRow';
import './tasks.css';

export interface TaskEditorDialogProps {
  open: boolean;
  /** The task to edit; null for a new one. */
  task: Task | null;
  categories: readonly CategoryDto[];
  /** The colour of a category name (the category store's rule). */
  categoryColor: (name: string) => string;
  /** Proposed due time of a new task; today (or tomorrow) at 20:00 when not given. */
  defaultDue?: Date | null;
  /** Proposed quadrant of a new task; the default quadrant when not given. */
  defaultQuadrant?: TaskQuadrant;
  onClose: () => void;
  /** Creates (no id) or updates the task; a failure keeps the dialog open with its text. */
  onSave: (input: TaskInput, taskId: string | null) => Promise<unknown>;
}

const EMPTY_FIELDS: TaskEditorFields = {
  title: '',
  due: null,
  category: '',
  quadrant: 'not_important_not_urgent',
  note: '',
};

function Dot({ color }: { color: string }) {
  return <span className="task-row-dot" style={{ background: color }} />;
}

function OptionLine({
  dot,
  name,
  muted,
  selected,
}: {
  dot: string;
  name: string;
  muted?: boolean;
  selected?: boolean;
}) {
  return (
    <span className="task-editor-option">
      <Dot color={dot} />
      <span className={muted ? 'task-editor-option-name task-editor-option-none' : 'task-editor-option-name'}>
        {name}
      </span>
      {selected && <CheckOutlined style={{ color: appPalette.brand }} aria-label="已选" />}
    </span>
  );
}

export function TaskEditorDialog({
  open,
  task,
  categories,
  categoryColor,
  defaultDue,
  defaultQuadrant,
  onClose,
  onSave,
}: TaskEditorDialogProps) {
  const [fields, setFields] = useState<TaskEditorFields>(EMPTY_FIELDS);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const titleRef = useRef<InputRef>(null);
  const ids = useId();
  const fieldId = (name: string) => `${ids}-${name}`;

  // counts openings, so that a save finishing after the dialog was closed and opened again changes nothing
  const opening = useRef(0);

  // filled afresh every time the dialog opens, from the props of that moment; later prop changes (a reload
  // of the list while the user types) must not overwrite what the user entered
  const fill = useEffectEvent(() => {
    opening.current++;
    setFields(initialEditorFields(task, categories, defaultDue, new Date(), defaultQuadrant));
    setError(null);
    setSaving(false);
  });
  useEffect(() => {
    if (open) fill();
  }, [open]);

  const set = <K extends keyof TaskEditorFields>(key: K, value: TaskEditorFields[K]) =>
    setFields((f) => ({ ...f, [key]: value }));

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (saving) return;
    const result = taskInputFromEditor(fields, task);
    if ('error' in result) {
      setError(result.error);
      return;
    }
    const thisOpening = opening.current;
    setError(null);
    setSaving(true);
    try {
      await onSave(result.input, task?.id ?? null);
      if (opening.current === thisOpening) onClose();
    } catch (err) {
      if (opening.current !== thisOpening) return;
      const text = formatAppUserError(err, '保存失败');
      if (text === null) onClose();
      else setError(text);
    } finally {
      if (opening.current === thisOpening) setSaving(false);
    }
  };

  const categoryNames = categories.map((c) => c.name);
  // a task may still carry the name of a category that has since been deleted or renamed
  const orphan = fields.category !== '' && !categoryNames.includes(fields.category) ? fields.category : null;
  const categoryOptions = [
    { value: '', name: '无分类', dot: categoryColor('') },
    ...categories.map((c) => ({ value: c.name, name: c.name, dot: c.color || categoryColor(c.name) })),
    ...(orphan ? [{ value: orphan, name: orphan, dot: categoryColor(orphan) }] : []),
  ];
  const quadrantOptions = TASK_QUADRANTS.map((q) => ({
    value: q,
    name: QUADRANT_LABELS[q],
    dot: QUADRANT_DOT_COLORS[q],
  }));

  return (
    <Modal
      open={open}
      title={task ? '编辑任务' : '新建任务'}
      width={640}
      centered
      footer={null}
      onCancel={onClose}
      destroyOnHidden
      afterOpenChange={(visible) => {
        if (visible) titleRef.current?.focus();
      }}
    >
      <form noValidate onSubmit={(e) => void submit(e)} style={{ paddingTop: 8 }}>
        <EditorRow label="标题" htmlFor={fieldId('title')} required>
          <Input
            id={fieldId('title')}
            ref={titleRef}
            aria-required
            placeholder="请输入任务内容"
            value={fields.title}
            onChange={(e) => set('title', e.target.value)}
          />
        </EditorRow>
        <EditorRow label="截止时间" htmlFor={fieldId('due')}>
          <DatePicker
            id={fieldId('due')}
            showTime={{ format: 'HH:mm' }}
            format="YYYY-MM-DD HH:mm"
            placeholder="选择日期和时间"
            allowClear
            style={{ width: '100%' }}
            value={fields.due ? dayjs(fields.due) : null}
            onChange={(value: Dayjs | null) => set('due', value ? toMinute(value.toDate()) : null)}
          />
        </EditorRow>
        <EditorRow label="分类" htmlFor={fieldId('category')}>
          <Select
            id={fieldId('category')}
            value={fields.category}
            onChange={(value: string) => set('category', value)}
            listHeight={240}
            options={categoryOptions.map((o) => ({ value: o.value, label: o.name, dot: o.dot }))}
            optionRender={(option) => (
              <OptionLine
                dot={option.data.dot}
                name={option.data.label as string}
                selected={option.value === fields.category}
              />
            )}
            labelRender={({ value }) => {
              const option = categoryOptions.find((o) => o.value === value) ?? categoryOptions[0];
              return <OptionLine dot={option.dot} name={option.name} muted={option.value === ''} />;
            }}
          />
        </EditorRow>
        <EditorRow label="四象限" htmlFor={fieldId('quadrant')}>
          <Select
            id={fieldId('quadrant')}
            value={fields.quadrant}
            onChange={(value: TaskQuadrant) => set('quadrant', value)}
            options={quadrantOptions.map((o) => ({ value: o.value, label: o.name, dot: o.dot }))}
            optionRender={(option) => (
              <OptionLine
                dot={option.data.dot}
                name={option.data.label as string}
                selected={option.value === fields.quadrant}
              />
            )}
            labelRender={({ value }) => {
              const option = quadrantOptions.find((o) => o.value === value) ?? quadrantOptions[3];
              return <OptionLine dot={option.dot} name={option.name} />;
            }}
          />
        </EditorRow>
        <EditorRow label="备注" htmlFor={fieldId('note')}>
          <Input.TextArea
            id={fieldId('note')}
            rows={3}
            placeholder="请输入备注"
            value={fields.note}
            onChange={(e) => set('note', e.target.value)}
          />
        </EditorRow>
        {error && (
          <div className="task-editor-error" role="alert">
            {error}
          </div>
        )}
        <div className="task-editor-actions">
          <Button onClick={onClose}>取消</Button>
          <Button type="primary" htmlType="submit" loading={saving}>
            保存
          </Button>
        </div>
      </form>
    </Modal>
  );
}
