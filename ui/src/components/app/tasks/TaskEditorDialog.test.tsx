import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { ConfigProvider } from 'antd';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AppSessionExpiredError } from '../../../lib/app/api/apiErrors';
import type { TaskInput } from '../../../lib/app/rules/taskRecord';
import { category, localIso, task } from '../../../testing/taskFixtures';
import { TaskEditorDialog, type TaskEditorDialogProps } from './TaskEditorDialog';

afterEach(() => {
  vi.useRealTimers();
});

function renderEditor(props: Partial<TaskEditorDialogProps> = {}) {
  const onSave = vi.fn<(input: TaskInput, id: string | null) => Promise<unknown>>(async () => undefined);
  const onClose = vi.fn();
  // as in the app: button texts exactly as written, no space between two characters
  render(
    <ConfigProvider button={{ autoInsertSpace: false }}>
      <TaskEditorDialog
        open
        task={null}
        categories={[category('1', '工作', '#FA5151'), category('2', '学习')]}
        categoryColor={() => '#576B95'}
        onClose={onClose}
        onSave={onSave}
        {...props}
      />
    </ConfigProvider>,
  );
  return { onSave, onClose };
}

const dueField = () => screen.getByLabelText('截止时间') as HTMLInputElement;

// the first render of the kit's pickers takes seconds on a busy machine
describe('TaskEditorDialog defaults', { timeout: 30_000 }, () => {
  it.each([
    ['19:59 proposes today 20:00', new Date(2024, 5, 10, 19, 59), '2024-06-10 20:00'],
    ['20:00 proposes tomorrow 20:00', new Date(2024, 5, 10, 20, 0), '2024-06-11 20:00'],
  ])('a new task at %s', (_, now, shown) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(now);
    renderEditor();
    expect(screen.getByText('新建任务')).toBeTruthy();
    expect(dueField().value).toBe(shown);
  });

  it('shows an existing task as it is, and its title for editing', () => {
    renderEditor({ task: task({ id: 'a', title: '写周报', dueAt: localIso(2024, 7, 2, 9, 30), category: '' }) });
    expect(screen.getByText('编辑任务')).toBeTruthy();
    expect((screen.getByLabelText('标题') as HTMLInputElement).value).toBe('写周报');
    expect(dueField().value).toBe('2024-07-02 09:30');
    expect(screen.getByText('无分类')).toBeTruthy();
  });
});

describe('TaskEditorDialog saving', { timeout: 30_000 }, () => {
  it('refuses a title of spaces and sends nothing', async () => {
    const { onSave } = renderEditor();
    fireEvent.change(screen.getByLabelText('标题'), { target: { value: '   ' } });
    fireEvent.click(screen.getByRole('button', { name: '保存' }));
    expect(await screen.findByText('请输入标题')).toBeTruthy();
    expect(onSave).not.toHaveBeenCalled();
  });

  it('hands over the trimmed input with the proposed category and closes', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2024, 5, 10, 9, 0));
    const { onSave, onClose } = renderEditor();
    fireEvent.change(screen.getByLabelText('标题'), { target: { value: '  买牛奶 ' } });
    fireEvent.change(screen.getByLabelText('备注'), { target: { value: ' 两升 ' } });
    fireEvent.click(screen.getByRole('button', { name: '保存' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(onSave).toHaveBeenCalledWith(
      {
        title: '买牛奶',
        note: '两升',
        dueAt: new Date(2024, 5, 10, 20, 0).toISOString(),
        category: '工作',
        quadrant: 'not_important_not_urgent',
        completed: false,
      },
      null,
    );
  });

  it.each<[string, unknown, string | null]>([
    ['the error text stays in the dialog', new Error('标题太长'), '标题太长'],
    ['a thrown non-error shows the fallback', 'boom', '保存失败'],
    ['an ended session just closes', new AppSessionExpiredError(), null],
  ])('on failure %s', async (_, failure, shown) => {
    const { onSave, onClose } = renderEditor({ task: task({ id: 'a', title: 'x' }) });
    onSave.mockRejectedValueOnce(failure);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: '保存' }));
    });
    if (shown === null) {
      expect(onClose).toHaveBeenCalled();
      expect(screen.queryByRole('alert')).toBeNull();
    } else {
      expect((await screen.findByRole('alert')).textContent).toBe(shown);
      expect(onClose).not.toHaveBeenCalled();
    }
    expect(onSave.mock.calls[0][1]).toBe('a');
  });
});
