// The to-do assistant on the service. The service keeps no conversation: every call carries the recent
// history, and the service works on the user's tasks itself.
import { appFetchJson } from './appFetch';

export interface AssistantChatMessageInput {
  role: 'user' | 'assistant';
  content: string;
}

export interface TodoAssistantChatResponse {
  /** "" when the answer has no text reply. */
  reply: string;
  /** Whether the reply changed the user's tasks, so the task list is stale. */
  tasksChanged: boolean;
}

const DEFAULT_TIME_ZONE = 'Asia/Shanghai';

function platformTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || DEFAULT_TIME_ZONE;
  } catch {
    return DEFAULT_TIME_ZONE;
  }
}

export async function postTodoAssistantChat(input: {
  messages: AssistantChatMessageInput[];
  timezone?: string;
  now?: string;
}): Promise<TodoAssistantChatResponse> {
  const body = await appFetchJson<unknown>('/v1/ai/todo-assistant/chat', {
    method: 'POST',
    json: {
      messages: input.messages,
      timezone: input.timezone || platformTimeZone(),
      now: input.now ?? new Date().toISOString(),
    },
    errorFallback: '助手回复失败 ({status})',
  });
  const answer = body !== null && typeof body === 'object' ? (body as Record<string, unknown>) : {};
  return {
    reply: typeof answer.reply === 'string' ? answer.reply : '',
    tasksChanged: answer.tasksChanged === true,
  };
}
