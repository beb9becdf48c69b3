import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { AuthProvider } from '../../../contexts/app/AuthProvider';
import { CategoryProvider } from '../../../contexts/app/CategoryProvider';
import type { Task } from '../../../lib/app/rules/taskRecord';
import { installFakeService } from '../../../testing/fakeFetch';
import { task } from '../../../testing/taskFixtures';
import { TaskRow, type TaskRowProps } from './TaskRow';

function renderRow(t: Task, props: Partial<TaskRowProps> = {}) {
  installFakeService({});
  const actions = {
    onToggle: vi.fn(async (_t: Task) => undefined),
    onEdit: vi.fn((_t: Task) => undefined),
    onDelete: vi.fn((_t: Task) => undefined),
  };
  const view = render(
    <AuthProvider>
      <CategoryProvider>
        <TaskRow task={t} showQuadrantBadge={false} {...actions} {...props} />
      </CategoryProvider>
    </AuthProvider>,
  );
  return { ...actions, view };
}

const meta = (view: ReturnType<typeof render>) => view.container.querySelector('.task-row-meta')?.textContent;

describe('TaskRow', () => {
  it.each([
    ['an open task', false, '标记完成'],
    ['a completed task', true, '标记未完成'],
  ])('labels the checkbox of %s', (_, completed, label) => {
    renderRow(task({ id: 'a', completed }));
    expect((screen.getByRole('checkbox', { name: label }) as HTMLInputElement).checked).toBe(completed);
  });

  it('lists category, repetition and quadrant in order, each only when present', () => {
    const { view } = renderRow(task({ id: 'a', category: '工作', seriesId: 's', quadrant: 'important_urgent' }), {
      showQuadrantBadge: true,
    });
    expect(meta(view)).toBe('工作↻ 重复重要紧急');
  });

  it.each<[string, Partial<TaskRowProps>, boolean]>([
    ['with an edit action', {}, true],
    ['without one', { onEdit: undefined }, false],
  ])('shows the note only %s', (_, props, shown) => {
    renderRow(task({ id: 'a', note: '记得带伞' }), props);
    expect(screen.queryByText('记得带伞') !== null).toBe(shown);
    expect(screen.queryByRole('button', { name: /task a/ }) !== null).toBe(shown);
  });

  it('hands the task to the actions; a failed toggle is silent and the box keeps its state', async () => {
    const t = task({ id: 'a' });
    const { onToggle, onEdit, onDelete } = renderRow(t);
    onToggle.mockRejectedValueOnce(new Error('offline'));
    fireEvent.click(screen.getByRole('checkbox', { name: '标记完成' }));
    await waitFor(() => expect(screen.getByRole('checkbox').getAttribute('aria-busy')).toBeNull());
    expect((screen.getByRole('checkbox') as HTMLInputElement).checked).toBe(false);
    fireEvent.keyDown(screen.getByRole('button', { name: /task a/ }), { key: 'Enter' });
    fireEvent.click(screen.getByRole('button', { name: '删除' }));
    expect([onToggle.mock.calls[0][0], onEdit.mock.calls[0][0], onDelete.mock.calls[0][0]]).toEqual([t, t, t]);
  });
});
