import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { confirmAction } from '../../lib/app/ui/confirmAction';
import { deferred } from '../../testing/fakeFetch';
import { AppProviders } from './AppProviders';

/** The host as the app mounts it, inside the theme that keeps button texts exact. */
function renderHost() {
  render(<AppProviders>{null}</AppProviders>);
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const dialogOpen = () => screen.queryByRole('dialog') !== null;

describe('ConfirmDialogHost', () => {
  it('shows the defaults, text content as a paragraph, and closes on cancel after calling onCancel', async () => {
    renderHost();
    const onCancel = vi.fn();
    act(() => void confirmAction({ content: '删除后无法恢复', onCancel }));
    expect(await screen.findByText('删除后无法恢复')).toBeTruthy();
    expect(screen.getByText('删除后无法恢复').tagName).toBe('P');
    expect(button('确认')).toBeTruthy();
    fireEvent.click(button('取消'));
    expect(onCancel).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(dialogOpen()).toBe(false));
  });

  it('keeps the dialog busy and uncancellable while onOk runs, then closes', async () => {
    renderHost();
    const work = deferred();
    const onCancel = vi.fn();
    act(
      () =>
        void confirmAction({
          title: '删除任务',
          okText: '删除',
          okButtonProps: { danger: true },
          onOk: () => work.promise,
          onCancel,
        }),
    );
    fireEvent.click(await screen.findByRole('button', { name: '删除' }));
    await waitFor(() => expect(button('取消').disabled).toBe(true));
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(onCancel).not.toHaveBeenCalled();
    await act(async () => work.resolve());
    await waitFor(() => expect(dialogOpen()).toBe(false));
  });

  it('stays open when onOk fails, swallowing the failure', async () => {
    renderHost();
    act(() => void confirmAction({ title: '删除', onOk: () => Promise.reject(new Error('删除失败')) }));
    fireEvent.click(await screen.findByRole('button', { name: '确认' }));
    await waitFor(() => expect(button('取消').disabled).toBe(false));
    expect(dialogOpen()).toBe(true);
  });

  it('replaces the question on screen, and an old handle cannot close the new one', async () => {
    renderHost();
    let first!: ReturnType<typeof confirmAction>;
    act(() => {
      first = confirmAction({ title: '第一个' });
    });
    await screen.findByText('第一个');
    let second!: ReturnType<typeof confirmAction>;
    act(() => {
      second = confirmAction({ title: '第二个' });
    });
    await screen.findByText('第二个');
    expect(screen.queryByText('第一个')).toBeNull();
    act(() => first.destroy());
    expect(screen.getByText('第二个')).toBeTruthy();
    act(() => second.destroy());
    await waitFor(() => expect(dialogOpen()).toBe(false));
  });
});
