// The chat with the to-do assistant. The conversation belongs to the chat store, so it outlives the screen.
import { Button, Input, type InputRef } from 'antd';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useAssistantChat, type AssistantMessage } from '../../contexts/app/AssistantChatProvider';
import '../../components/app/screenLayout.css';
import './assistantScreen.css';

const EXAMPLES = ['明天下午 3 点开会', '我有哪些逾期的任务？', '把买牛奶标记为完成'];

function Bubble({ message }: { message: AssistantMessage }) {
  const side = message.role === 'user' ? 'user' : 'assistant';
  return (
    <div className={`assistant-row assistant-row-${side}`}>
      <div className={`assistant-bubble assistant-bubble-${side}`}>{message.content}</div>
    </div>
  );
}

export default function AssistantPage() {
  const { messages, sending, sendUserText, clearMessages } = useAssistantChat();
  const [input, setInput] = useState('');
  const [error, setError] = useState<string | null>(null);
  const endRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<InputRef>(null);
  const wasSending = useRef(sending);

  useEffect(() => {
    if (messages.length === 0 && !sending) return;
    endRef.current?.scrollIntoView?.({ behavior: 'smooth', block: 'end' });
  }, [messages, sending]);

  // the field is disabled during a send, which takes the focus away; give it back for the next message
  useEffect(() => {
    if (wasSending.current && !sending) inputRef.current?.focus();
    wasSending.current = sending;
  }, [sending]);

  const send = async () => {
    setError(null);
    const result = await sendUserText(input);
    if (result.ok) setInput('');
    else if (result.reason === 'error') setError(result.message);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    // Enter that confirms an input-method candidate is not a send
    if (event.key !== 'Enter' || event.nativeEvent.isComposing) return;
    event.preventDefault();
    void send();
  };

  const empty = messages.length === 0 && !sending;
  return (
    <div className="screen assistant-screen">
      <header className="assistant-header">
        <div>
          <h1 className="screen-title">AI 助手</h1>
          <div className="assistant-subtitle">用自然语言创建、查询和修改待办</div>
        </div>
        {messages.length > 0 && (
          <Button type="text" onClick={clearMessages}>
            清空对话
          </Button>
        )}
      </header>
      <section className="assistant-chat" aria-label="对话">
        {empty ? (
          <div className="assistant-examples">
            <div>试试说：</div>
            {EXAMPLES.map((example) => (
              <div key={example} className="assistant-example">
                「{example}」
              </div>
            ))}
          </div>
        ) : (
          <div className="assistant-messages" role="log" aria-live="polite">
            {messages.map((message) => (
              <Bubble key={message.id} message={message} />
            ))}
            {sending && (
              <div className="assistant-row assistant-row-assistant">
                <div className="assistant-bubble assistant-bubble-assistant assistant-bubble-waiting">思考中…</div>
              </div>
            )}
            <div ref={endRef} />
          </div>
        )}
      </section>
      <div className="assistant-input-row">
        <Input
          ref={inputRef}
          aria-label="消息"
          placeholder="输入消息…"
          value={input}
          disabled={sending}
          onChange={(event) => setInput(event.target.value)}
          onKeyDown={onKeyDown}
        />
        <Button type="primary" loading={sending} disabled={sending || input.trim() === ''} onClick={() => void send()}>
          发送
        </Button>
      </div>
      {error && (
        <div className="assistant-error" role="alert">
          {error}
        </div>
      )}
    </div>
  );
}
