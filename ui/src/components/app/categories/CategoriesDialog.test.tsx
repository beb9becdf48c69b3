import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { CategoryDto } from '../../../lib/app/rules/categoryColor';
import { PREF_SHOW_QUADRANT_BADGE } from '../../../lib/app/storage/prefs';
import { type FakeHandler } from '../../../testing/fakeFetch';
import { renderApp } from '../../../testing/renderApp';
import { category } from '../../../testing/taskFixtures';
import { signInFakeService } from '../../../testing/signedInService';

function openProfile(categories: CategoryDto[], handlers: Record<string, FakeHandler> = {}) {
  const service = signInFakeService({
    'GET /v1/users/me/nav-prefs': () => ({ json: { navOrder: null, hiddenKeys: [], updatedAt: null } }),
    'GET /v1/categories': () => ({ json: categories }),
    'GET /v1/tasks': () => ({ json: [] }),
    ...handlers,
  });
  renderApp('/app/profile/');
  return service;
}

/** A dialog by its title (under test every dialog's title element has the same id, so names are no help). */
const dialogTitled = (title: string) =>
  waitFor(() => {
    const found = screen.getAllByRole('dialog').find((d) => d.querySelector('.ant-modal-title')?.textContent === title);
    expect(found).toBeTruthy();
    return found as HTMLElement;
  });

async function openCategories() {
  fireEvent.click(await screen.findByRole('button', { name: '标签管理' }));
  return dialogTitled('标签管理');
}

const editor = dialogTitled;
const pressedSwatches = (dialog: HTMLElement) =>
  within(dialog)
    .getAllByRole('button', { name: /^颜色 / })
    .filter((b) => b.getAttribute('aria-pressed') === 'true')
    .map((b) => b.getAttribute('aria-label'));

describe('category management on the profile screen', { timeout: 60_000 }, () => {
  it('creates the first category with the first free colour and a trimmed name', async () => {
    const service = openProfile([], {
      'POST /v1/categories': (r) => ({ json: { id: 'c9', ...JSON.parse(r.body!) } }),
    });
    const list = await openCategories();
    expect(within(list).getByText('暂无标签')).toBeTruthy();
    fireEvent.click(within(list).getByRole('button', { name: '新建标签' }));
    const dialog = await editor('新建标签');
    expect(pressedSwatches(dialog)).toEqual(['颜色 #576B95']);
    const create = within(dialog).getByRole('button', { name: '创建' }) as HTMLButtonElement;
    fireEvent.change(within(dialog).getByLabelText('标签名称'), { target: { value: '   ' } });
    expect(create.disabled).toBe(true);
    fireEvent.change(within(dialog).getByLabelText('标签名称'), { target: { value: '  读书  ' } });
    fireEvent.click(create);
    await waitFor(() => expect(within(list).getByRole('button', { name: '读书' })).toBeTruthy());
    expect(service.to('POST /v1/categories')[0].body).toBe('{"name":"读书","color":"#576B95"}');
  });

  it('proposes a colour no category uses yet, and takes a typed colour or erases a wrong one', async () => {
    const service = openProfile([category('c1', '工作', '#576B95'), category('c2', '学习')], {
      'PATCH /v1/categories/c2': (r) => ({ json: { id: 'c2', ...JSON.parse(r.body!) } }),
    });
    const list = await openCategories();
    fireEvent.click(within(list).getByRole('button', { name: '新建标签' }));
    expect(pressedSwatches(await editor('新建标签'))).toEqual(['颜色 #FA5151']);
    fireEvent.click(within(await editor('新建标签')).getByRole('button', { name: '关闭' }));

    fireEvent.click(within(list).getByRole('button', { name: '学习' }));
    const dialog = await editor('编辑标签');
    expect((within(dialog).getByLabelText('标签名称') as HTMLInputElement).value).toBe('学习');
    expect(pressedSwatches(dialog)).toEqual([]);
    const typed = within(dialog).getByLabelText('自定义颜色') as HTMLInputElement;
    fireEvent.change(typed, { target: { value: 'xyz' } });
    fireEvent.blur(typed);
    expect(typed.value).toBe('');
    fireEvent.change(typed, { target: { value: '07c160' } });
    fireEvent.keyDown(typed, { key: 'Enter', keyCode: 13 });
    fireEvent.click(within(dialog).getByRole('button', { name: '颜色 #10AEFF' }));
    expect(typed.value).toBe('');
    fireEvent.change(typed, { target: { value: '#07c160' } });
    fireEvent.blur(typed);
    fireEvent.click(within(dialog).getByRole('button', { name: '保存' }));
    await waitFor(() => expect(service.to('PATCH /v1/categories/c2')).toHaveLength(1));
    expect(service.to('PATCH /v1/categories/c2')[0].body).toBe('{"name":"学习","color":"#07C160"}');
  });

  it('keeps the editor open with the service error, and deletes after asking', async () => {
    const service = openProfile([category('c1', '工作', '#FA5151')], {
      'PATCH /v1/categories/c1': () => ({ status: 409, json: { error: '已有同名标签' } }),
      'DELETE /v1/categories/c1': () => ({ status: 204 }),
    });
    const list = await openCategories();
    fireEvent.click(within(list).getByRole('button', { name: '工作' }));
    const dialog = await editor('编辑标签');
    fireEvent.click(within(dialog).getByRole('button', { name: '保存' }));
    expect((await within(dialog).findByRole('alert')).textContent).toBe('已有同名标签');

    fireEvent.click(within(dialog).getByRole('button', { name: '删除' }));
    const confirm = await dialogTitled('删除标签');
    expect(within(confirm).getByText('删除「工作」后，使用该标签的任务将变为无标签。')).toBeTruthy();
    fireEvent.click(within(confirm).getByRole('button', { name: '删除' }));
    await waitFor(() => expect(within(list).getByText('暂无标签')).toBeTruthy());
    expect(service.to('DELETE /v1/categories/c1')).toHaveLength(1);
  });

  it('switches the quadrant labels of task lists on and off', async () => {
    openProfile([]);
    const toggle = await screen.findByRole('switch', { name: '任务列表显示四象限' });
    fireEvent.click(toggle);
    expect(localStorage.getItem(PREF_SHOW_QUADRANT_BADGE)).toBe('1');
    fireEvent.click(toggle);
    expect(localStorage.getItem(PREF_SHOW_QUADRANT_BADGE)).toBe('0');
  });
});
