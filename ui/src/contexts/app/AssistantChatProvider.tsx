// The conversation with the to-do assistant. It lives for the life of the application, across screens and
// sign-ins; each send carries the recent history, and a reply that changed tasks reloads the task store.
import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from 'react';
import { isAppSessionExpired } from '../../lib/app/api/apiErrors';
import { postTodoAssistantChat, type AssistantChatMessageInput } from '../../lib/app/api/assistantApi';
import { useTasks } from './TaskProvider';

/** The most messages sent as history, the new one included. */
export const ASSISTANT_CHAT_MAX_MESSAGES = 20;
const EMPTY_REPLY = '（无回复）';
const SEND_FALLBACK = '发送失败';

export interface AssistantMessage {
  id: string;
  role: 'user' | 'assistant';
  content: string;
  createdAt: number;
}

export type SendUserTextResult =
  | { ok: true; reply: string }
  | { ok: false; reason: 'empty' | 'busy' | 'session_expired' }
  | { ok: false; reason: 'error'; message: string };

export interface AssistantChatContextValue {
  /** Oldest first. */
  messages: AssistantMessage[];
  sending: boolean;
  sendUserText(text: string): Promise<SendUserTextResult>;
  clearMessages(): void;
}

const AssistantChatContext = createContext<AssistantChatContextValue | null>(null);

let messageCounter = 0;

function newMessage(role: AssistantMessage['role'], content: string): AssistantMessage {
  const createdAt = Date.now();
  messageCounter += 1;
  return { id: `m-${messageCounter}-${createdAt}`, role, content, createdAt };
}

export function AssistantChatProvider({ children }: { children: ReactNode }) {
  const { reloadTasks } = useTasks();
  const [messages, setMessagesState] = useState<AssistantMessage[]>([]);
  const [sending, setSending] = useState(false);
  // a send reads and changes the conversation as it is at that moment, not as a render saw it
  const messagesRef = useRef(messages);
  const sendingRef = useRef(false);
  const updateMessages = useCallback((change: (list: AssistantMessage[]) => AssistantMessage[]) => {
    messagesRef.current = change(messagesRef.current);
    setMessagesState(messagesRef.current);
  }, []);

  const sendUserText = useCallback(
    async (text: string): Promise<SendUserTextResult> => {
      const content = text.trim();
      if (content === '') return { ok: false, reason: 'empty' };
      if (sendingRef.current) return { ok: false, reason: 'busy' };
      const userMessage = newMessage('user', content);
      const history: AssistantChatMessageInput[] = [...messagesRef.current, userMessage]
        .slice(-ASSISTANT_CHAT_MAX_MESSAGES)
        .map(({ role, content: said }) => ({ role, content: said }));
      updateMessages((list) => [...list, userMessage]);
      sendingRef.current = true;
      setSending(true);
      try {
        const answer = await postTodoAssistantChat({ messages: history });
        const reply = answer.reply.trim() || EMPTY_REPLY;
        updateMessages((list) => [...list, newMessage('assistant', reply)]);
        if (answer.tasksChanged) await reloadTasks();
        return { ok: true, reply };
      } catch (err) {
        // the text stays in the screen's input for another try, so the conversation must not keep it twice
        updateMessages((list) => list.filter((m) => m.id !== userMessage.id));
        if (isAppSessionExpired(err)) return { ok: false, reason: 'session_expired' };
        const message = err instanceof Error && err.message ? err.message : SEND_FALLBACK;
        return { ok: false, reason: 'error', message };
      } finally {
        sendingRef.current = false;
        setSending(false);
      }
    },
    [reloadTasks, updateMessages],
  );

  const clearMessages = useCallback(() => updateMessages(() => []), [updateMessages]);

  const value = useMemo<AssistantChatContextValue>(
    () => ({ messages, sending, sendUserText, clearMessages }),
    [messages, sending, sendUserText, clearMessages],
  );
  return <AssistantChatContext.Provider value={value}>{children}</AssistantChatContext.Provider>;
}

export function useAssistantChat(): AssistantChatContextValue {
  const value = useContext(AssistantChatContext);
  if (!value) throw new Error('useAssistantChat must be used within AssistantChatProvider');
  return value;
}
