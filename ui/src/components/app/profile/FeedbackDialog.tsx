// "意见反馈": a message to the team with an optional way to reach the user.
import { Button, Input, Modal } from 'antd';
import { useEffect, useEffectEvent, useState } from 'react';
import { useAuth } from '../../../contexts/app/AuthProvider';
import { formatAppUserError } from '../../../lib/app/api/apiErrors';
import { submitFeedback } from '../../../lib/app/api/feedbackApi';
import { hasRealEmail } from '../../../lib/app/rules/accountDisplay';
import { appMessage } from '../../../lib/app/ui/appMessage';
import { FormField, FormMessage } from '../FormField';

export function FeedbackDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { userEmail } = useAuth();
  const [content, setContent] = useState('');
  const [contact, setContact] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  // filled each time the dialog opens; the profile reloading while it is open must not reset the fields
  const fill = useEffectEvent(() => {
    setContent('');
    setContact(hasRealEmail(userEmail) && userEmail ? userEmail : '');
    setError(null);
  });
  useEffect(() => {
    if (open) fill();
  }, [open]);

  const submit = async () => {
    const text = content.trim();
    if (text === '' || busy) return;
    setBusy(true);
    setError(null);
    try {
      await submitFeedback(text, contact.trim());
      appMessage().success('提交成功');
      onClose();
    } catch (err) {
      const message = formatAppUserError(err, '提交失败');
      if (message === null) onClose();
      else setError(message);
    } finally {
      setBusy(false);
    }
  };

  const footer = (
    <Button type="primary" loading={busy} disabled={content.trim() === '' || busy} onClick={() => void submit()}>
      提交
    </Button>
  );

  return (
    <Modal
      open={open}
      title="意见反馈"
      width={480}
      centered
      footer={footer}
      closable={!busy}
      maskClosable={!busy}
      keyboard={!busy}
      onCancel={() => {
        if (!busy) onClose();
      }}
    >
      <FormField label="反馈内容" htmlFor="feedback-content">
        <Input.TextArea
          id="feedback-content"
          aria-required
          rows={5}
          placeholder="请描述您的问题或建议…"
          value={content}
          onChange={(e) => setContent(e.target.value)}
        />
      </FormField>
      <FormField label="联系方式" htmlFor="feedback-contact">
        <Input
          id="feedback-contact"
          placeholder="邮箱或微信"
          value={contact}
          onChange={(e) => setContact(e.target.value)}
        />
      </FormField>
      <FormMessage message={error} />
    </Modal>
  );
}
