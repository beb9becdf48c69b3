import { act, fireEvent, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { deferred, type FakeHandler } from '../../testing/fakeFetch';
import { renderApp } from '../../testing/renderApp';
import { signInFakeService } from '../../testing/signedInService';

const CHAT = 'POST /v1/ai/todo-assistant/chat';

function openAssistant(chat: FakeHandler) {
  signInFakeService({
    'GET /v1/users/me/nav-prefs': () => ({ json: { navOrder: null, hiddenKeys: [], updatedAt: null } }),
    'GET /v1/categories': () => ({ json: [] }),
    'GET /v1/tasks': () => ({ json: [] }),
    [CHAT]: chat,
  });
  renderApp('/app/assistant/');
}

const field = () => screen.getByLabelText<HTMLInputElement>('消息');
const sendButton = () => screen.getByText('发送').closest('button')!;
const bubbles = () => [...document.querySelectorAll('.assistant-bubble')].map((b) => b.textContent);

describe('the assistant screen', { timeout: 60_000 }, () => {
  it('keeps the text and shows the error under the input when a send fails', async () => {
    openAssistant(() => ({ status: 429, json: { error: '请求太频繁，请稍后再试' } }));
    await screen.findByText('试试说：', {}, { timeout: 20_000 });
    fireEvent.change(field(), { target: { value: '   ' } });
    expect(sendButton().disabled).toBe(true);

    fireEvent.change(field(), { target: { value: '把买牛奶标记为完成' } });
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect((await screen.findByRole('alert')).textContent).toBe('请求太频繁，请稍后再试');
    expect(field().value).toBe('把买牛奶标记为完成');
    expect(bubbles()).toEqual([]);
    screen.getByText('试试说：');
  });

  it('shows the waiting bubble, and after "清空对话" during a send only the reply', async () => {
    const held = deferred();
    openAssistant(async () => {
      await held.promise;
      return { json: { reply: '已创建任务「开会」。' } };
    });
    await screen.findByText('试试说：', {}, { timeout: 20_000 });
    fireEvent.change(field(), { target: { value: '明天下午 3 点开会' } });
    fireEvent.click(sendButton());
    await screen.findByText('思考中…');
    expect(bubbles()).toEqual(['明天下午 3 点开会', '思考中…']);
    expect(field().disabled).toBe(true);

    fireEvent.click(screen.getByText('清空对话').closest('button')!);
    expect(bubbles()).toEqual(['思考中…']);
    await act(async () => held.resolve());
    await screen.findByText('已创建任务「开会」。');
    expect(bubbles()).toEqual(['已创建任务「开会」。']);
    expect(field().value).toBe('');
  });
});
