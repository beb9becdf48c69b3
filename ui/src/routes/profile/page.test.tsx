import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PHONE_ACCOUNT_EMAIL_SUFFIX } from '../../lib/app/rules/accountDisplay';
import { type FakeHandler } from '../../testing/fakeFetch';
import { renderApp } from '../../testing/renderApp';
import { signInFakeService } from '../../testing/signedInService';

function openProfile(
  email: string,
  phone: string | null,
  handlers: Record<string, FakeHandler> = {},
  path = '/app/profile/',
) {
  localStorage.setItem('prefs:dailyQuoteEnabled', '0');
  const service = signInFakeService(
    {
      'GET /v1/users/me/nav-prefs': () => ({ json: { navOrder: null, hiddenKeys: [], updatedAt: null } }),
      'GET /v1/categories': () => ({ json: [] }),
      'GET /v1/tasks': () => ({ json: [] }),
      'GET /v1/users/me/mottos': () => ({ json: { items: [], priorityEnabled: false } }),
      'GET /v1/pomodoro/sessions/running': () => ({ status: 204 }),
      ...handlers,
    },
    { email, phone },
  );
  return { service, app: renderApp(path) };
}

/** A row of the screen; the first one waits for the screen's chunk, which a loaded machine compiles slowly. */
const profileRow = (name: string) => screen.findByRole('button', { name }, { timeout: 20_000 });

const dialogTitled = (title: string) =>
  waitFor(() => {
    const found = screen.getAllByRole('dialog').find((d) => d.querySelector('.ant-modal-title')?.textContent === title);
    expect(found).toBeTruthy();
    return found as HTMLElement;
  });

const motto = (i: number) => ({ id: `m${i}`, text: `第 ${i} 句`, author: i === 1 ? ' 我 ' : null, note: '日记' });

type Globals = { __TALLYWAY_HOST__?: unknown };
afterEach(() => {
  delete (window as unknown as Globals).__TALLYWAY_HOST__;
});

describe('the profile screen', { timeout: 60_000 }, () => {
  it.each<[string, boolean, string | null]>([
    ['/app/profile/categories/', false, '标签管理'],
    ['/app/profile/sound-settings/pomodoro/', true, '番茄钟提示音'],
    ['/app/profile/sound-settings/pomodoro/', false, null],
  ])('the old link %s, in the host %s, lands on the profile with the dialog %s', async (path, host, title) => {
    if (host) {
      (window as unknown as Globals).__TALLYWAY_HOST__ = {
        invoke: vi.fn(async () => null),
        listen: vi.fn(async () => () => {}),
      };
    }
    const { app } = openProfile('a@example.com', null, {}, path);
    await profileRow('座右铭');
    expect(app.location()).toBe('/app/profile/');
    expect(screen.queryByRole('button', { name: '番茄钟提示音' }) !== null).toBe(host);
    if (title) await dialogTitled(title);
    else expect(screen.queryAllByRole('dialog')).toEqual([]);
  });

  it('gives a phone-only account its number as the name, no deletion and an empty feedback contact', async () => {
    openProfile(`13800000000${PHONE_ACCOUNT_EMAIL_SUFFIX}`, '+8613800000000');
    const deletion = await profileRow('注销账号');
    expect(screen.getAllByText('13800000000').length).toBeGreaterThan(0);
    expect(screen.queryByText(PHONE_ACCOUNT_EMAIL_SUFFIX, { exact: false })).toBeNull();
    fireEvent.click(deletion);
    fireEvent.mouseEnter(deletion);
    expect(await screen.findByText('请使用注册邮箱登录后再注销账号')).toBeTruthy();
    expect(screen.queryAllByRole('dialog').some((d) => d.textContent?.includes('确认注销'))).toBe(false);

    fireEvent.click(screen.getByRole('button', { name: '意见反馈' }));
    const feedback = await dialogTitled('意见反馈');
    expect((within(feedback).getByLabelText('联系方式') as HTMLInputElement).value).toBe('');
  });

  it('lists mottos with their byline, stops offering new ones at ten, and keeps a blank text from saving', async () => {
    const ten = Array.from({ length: 10 }, (_, i) => motto(i + 1));
    openProfile('a@example.com', null, {
      'GET /v1/users/me/mottos': () => ({ json: { items: ten, priorityEnabled: false } }),
    });
    fireEvent.click(await profileRow('座右铭'));
    const list = await dialogTitled('座右铭');
    await within(list).findByText('我 · 日记');
    expect((within(list).getByRole('button', { name: '新建座右铭' }) as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(within(list).getByRole('button', { name: /^第 2 句/ }));
    const editor = await dialogTitled('编辑座右铭');
    const text = within(editor).getByLabelText('正文') as HTMLTextAreaElement;
    expect(text.value).toBe('第 2 句');
    expect(text.maxLength).toBe(500);
    fireEvent.change(text, { target: { value: '    ' } });
    expect((within(editor).getByRole('button', { name: '保存' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('shows a motto save failure in the editor and keeps what was typed', async () => {
    const { service } = openProfile('a@example.com', null, {
      'POST /v1/users/me/mottos': () => ({ status: 400, json: { error: '座右铭最多 10 条' } }),
    });
    fireEvent.click(await profileRow('座右铭'));
    const list = await dialogTitled('座右铭');
    fireEvent.click(await within(list).findByRole('button', { name: '新建座右铭' }));
    const editor = await dialogTitled('新建座右铭');
    fireEvent.change(within(editor).getByLabelText('正文'), { target: { value: ' 知足常乐 ' } });
    fireEvent.change(within(editor).getByLabelText('备注'), { target: { value: '   ' } });
    fireEvent.click(within(editor).getByRole('button', { name: '创建' }));
    expect((await within(editor).findByRole('alert')).textContent).toBe('座右铭最多 10 条');
    expect(JSON.parse(service.to('POST /v1/users/me/mottos')[0].body!)).toEqual({
      text: '知足常乐',
      author: null,
      note: null,
    });
    expect((within(editor).getByLabelText('正文') as HTMLTextAreaElement).value).toBe(' 知足常乐 ');
  });
});
