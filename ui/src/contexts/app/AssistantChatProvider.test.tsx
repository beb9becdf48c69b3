import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { describe, expect, it } from 'vitest';
import { deferred, type FakeHandler } from '../../testing/fakeFetch';
import { AssistantChatProvider, useAssistantChat, type SendUserTextResult } from './AssistantChatProvider';
import { AuthProvider } from './AuthProvider';
import { TaskProvider, useTasks } from './TaskProvider';
import { signInFakeService } from '../../testing/signedInService';

const wrapper = ({ children }: { children: ReactNode }) => (
  <AuthProvider>
    <TaskProvider>
      <AssistantChatProvider>{children}</AssistantChatProvider>
    </TaskProvider>
  </AuthProvider>
);

const CHAT = 'POST /v1/ai/todo-assistant/chat';
const TASKS = 'GET /v1/tasks';

function signedIn(handlers: Record<string, FakeHandler>) {
  return signInFakeService({
    [TASKS]: () => ({ json: [] }),
    ...handlers,
  });
}

async function renderChat() {
  const hook = renderHook(() => ({ chat: useAssistantChat(), tasks: useTasks() }), { wrapper });
  await waitFor(() => expect(hook.result.current.tasks.ready).toBe(true));
  return hook;
}

type Hook = Awaited<ReturnType<typeof renderChat>>;

async function send(hook: Hook, text: string): Promise<SendUserTextResult> {
  let result!: SendUserTextResult;
  await act(async () => {
    result = await hook.result.current.chat.sendUserText(text);
  });
  return result;
}

const said = (hook: Hook) => hook.result.current.chat.messages.map((m) => `${m.role}:${m.content}`);
const sentHistory = (body: string | null) =>
  (JSON.parse(body!) as { messages: { role: string; content: string }[] }).messages.map(
    (m) => `${m.role}:${m.content}`,
  );

describe('AssistantChatProvider sending', () => {
  it('sends the trimmed text with the zone and time, and keeps both sides of the exchange', async () => {
    const service = signedIn({ [CHAT]: () => ({ json: { reply: '  已创建任务「开会」。 \n', tasksChanged: false } }) });
    const hook = await renderChat();
    expect(await send(hook, '  明天下午 3 点开会  ')).toEqual({ ok: true, reply: '已创建任务「开会」。' });
    expect(said(hook)).toEqual(['user:明天下午 3 点开会', 'assistant:已创建任务「开会」。']);
    const body = JSON.parse(service.to(CHAT)[0].body!);
    expect(body.messages).toEqual([{ role: 'user', content: '明天下午 3 点开会' }]);
    expect(typeof body.timezone).toBe('string');
    expect(body.now).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    expect(hook.result.current.chat.messages[0].id).toMatch(/^m-\d+-\d+$/);
  });

  it('sends only the last 20 messages, the new one last; a clear during a send keeps only the reply', async () => {
    let turn = 0;
    const first = deferred();
    const service = signedIn({
      [CHAT]: async () => {
        turn += 1;
        if (turn === 1) await first.promise;
        return { json: { reply: `答${turn}` } };
      },
    });
    const hook = await renderChat();
    let pending!: Promise<SendUserTextResult>;
    act(() => {
      pending = hook.result.current.chat.sendUserText('问1');
    });
    act(() => hook.result.current.chat.clearMessages());
    expect(said(hook)).toEqual([]);
    first.resolve();
    await act(() => pending);
    expect(said(hook)).toEqual(['assistant:答1']);

    for (let i = 2; i <= 13; i += 1) await send(hook, `问${i}`);
    expect(hook.result.current.chat.messages).toHaveLength(25);
    await send(hook, '问14');
    const history = sentHistory(service.to(CHAT)[13].body);
    expect(history).toHaveLength(20);
    expect(history[0]).toBe('assistant:答4');
    expect(history.at(-1)).toBe('user:问14');
  });

  it.each<[string, unknown, string, number]>([
    ['a blank reply', { reply: ' \n ', tasksChanged: true }, '（无回复）', 1],
    ['a reply and flag of the wrong types', { reply: 42, tasksChanged: 'yes' }, '（无回复）', 0],
    ['a body that is no object', [1, 2], '（无回复）', 0],
  ])('reads %s', async (_, answer, reply, reloads) => {
    const service = signedIn({ [CHAT]: () => ({ json: answer }) });
    const hook = await renderChat();
    expect(await send(hook, '你好')).toEqual({ ok: true, reply });
    expect(service.to(TASKS)).toHaveLength(1 + reloads);
  });

  it('reloads the tasks when the reply changed them, before the send ends', async () => {
    let listed = 0;
    signedIn({
      [TASKS]: () => ({ json: listed++ === 0 ? [] : [{ id: 't1', title: '开会', completed: false }] }),
      [CHAT]: () => ({ json: { reply: '已创建', tasksChanged: true } }),
    });
    const hook = await renderChat();
    await send(hook, '明天开会');
    expect(hook.result.current.tasks.tasks.map((t) => t.title)).toEqual(['开会']);
  });
});

describe('AssistantChatProvider failures', () => {
  it.each<[string, FakeHandler, string]>([
    ['an error text', () => ({ status: 429, json: { error: '请求太频繁，请稍后再试' } }), '请求太频繁，请稍后再试'],
    ['no body', () => ({ status: 429 }), '助手回复失败 (429)'],
    ['a blank error text', () => ({ status: 500, json: { error: '  ' } }), '助手回复失败 (500)'],
  ])('withdraws the user message on a failure with %s', async (_, handler, message) => {
    signedIn({ [CHAT]: handler });
    const hook = await renderChat();
    expect(await send(hook, '问题')).toEqual({ ok: false, reason: 'error', message });
    expect(said(hook)).toEqual([]);
    expect(hook.result.current.chat.sending).toBe(false);
  });

  it('keeps the reply but withdraws the user message when the task reload fails', async () => {
    let listed = 0;
    signedIn({
      [TASKS]: () => (listed++ === 0 ? { json: [] } : { status: 503 }),
      [CHAT]: () => ({ json: { reply: '已完成「买牛奶」。', tasksChanged: true } }),
    });
    const hook = await renderChat();
    expect(await send(hook, '把买牛奶标记为完成')).toEqual({
      ok: false,
      reason: 'error',
      message: '加载任务失败 (503)',
    });
    expect(said(hook)).toEqual(['assistant:已完成「买牛奶」。']);
  });

  it('reports an ended session without a message', async () => {
    signedIn({ [CHAT]: () => ({ status: 401 }), 'POST /v1/auth/refresh': () => ({ status: 401 }) });
    const hook = await renderChat();
    expect(await send(hook, '问题')).toEqual({ ok: false, reason: 'session_expired' });
    expect(said(hook)).toEqual([]);
  });

  it('does nothing for blank text or while a send runs', async () => {
    const held = deferred();
    const service = signedIn({
      [CHAT]: async () => {
        await held.promise;
        return { json: { reply: '好' } };
      },
    });
    const hook = await renderChat();
    expect(await send(hook, '  \n ')).toEqual({ ok: false, reason: 'empty' });
    let pending!: Promise<SendUserTextResult>;
    act(() => {
      pending = hook.result.current.chat.sendUserText('第一句');
    });
    expect(hook.result.current.chat.sending).toBe(true);
    expect(await send(hook, '第二句')).toEqual({ ok: false, reason: 'busy' });
    held.resolve();
    await act(() => pending);
    expect(service.to(CHAT)).toHaveLength(1);
    expect(said(hook)).toEqual(['user:第一句', 'assistant:好']);
  });
});

it('useAssistantChat outside its provider fails with a clear message', () => {
  expect(() => renderHook(() => useAssistantChat())).toThrow(
    'useAssistantChat must be used within AssistantChatProvider',
  );
});
