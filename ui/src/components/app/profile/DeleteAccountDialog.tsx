// "注销账号": an e-mailed code, one more question, then the account and all its data are gone and the user
// lands on the sign-in screen.
import { Button, Input, Modal } from 'antd';
import { useState } from 'react';
import { useNavigate } from 'react-router';
import { useAuth } from '../../../contexts/app/AuthProvider';
import { formatAppUserError } from '../../../lib/app/api/apiErrors';
import { deleteAccountRequest, sendDeleteAccountCode } from '../../../lib/app/api/authApi';
import { confirmAction } from '../../../lib/app/ui/confirmAction';
import { FormField, FormMessage } from '../FormField';
import { useSendCode } from '../useSendCode';
import './profileDialogs.css';

const SIX_DIGITS = /^\d{6}$/;

export function DeleteAccountDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { userEmail, signOut } = useAuth();
  const navigate = useNavigate();
  const [code, setCode] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [deleting, setDeleting] = useState(false);
  // lives with the screen, so closing and reopening the dialog keeps a running countdown
  const { sending, countdown, waiting, sendCode } = useSendCode('发送失败，请稍后重试', setError);

  const deleteAccount = async () => {
    setDeleting(true);
    setError(null);
    try {
      await deleteAccountRequest(code.trim());
    } catch (err) {
      setError(formatAppUserError(err, '注销失败，请稍后重试'));
      setDeleting(false);
      return;
    }
    await signOut();
    setDeleting(false);
    close();
    navigate('/app/login/', { replace: true });
  };

  const askDelete = () => {
    if (!SIX_DIGITS.test(code.trim()) || deleting) return;
    confirmAction({
      title: '确定注销？',
      content: '此操作不可恢复，账号及全部数据将被永久删除。',
      okText: '注销',
      okButtonProps: { danger: true },
      onOk: deleteAccount,
    });
  };

  const close = () => {
    setCode('');
    setError(null);
    onClose();
  };

  const footer = (
    <Button
      danger
      type="primary"
      block
      loading={deleting}
      disabled={!SIX_DIGITS.test(code.trim()) || deleting}
      onClick={askDelete}
    >
      确认注销
    </Button>
  );

  return (
    <Modal
      open={open}
      title="注销账号"
      width={480}
      centered
      footer={footer}
      closable={!deleting}
      maskClosable={!deleting}
      keyboard={!deleting}
      onCancel={() => {
        if (!deleting) close();
      }}
    >
      <p className="profile-dialog-error">注销后，你的账号及全部数据（待办、报告、设置等）将被永久删除，且无法恢复。</p>
      <FormField label="当前邮箱" htmlFor="delete-account-email">
        <Input id="delete-account-email" disabled value={userEmail ?? ''} />
      </FormField>
      <FormField label="验证码" htmlFor="delete-account-code">
        <div className="delete-account-code">
          <Input
            id="delete-account-code"
            placeholder="6 位验证码"
            maxLength={6}
            inputMode="numeric"
            autoComplete="one-time-code"
            value={code}
            onChange={(e) => setCode(e.target.value)}
          />
          <Button loading={sending} disabled={waiting} onClick={() => void sendCode(sendDeleteAccountCode)}>
            {countdown > 0 ? `${countdown}s 后可重发` : '发送验证码'}
          </Button>
        </div>
      </FormField>
      <FormMessage message={error} />
    </Modal>
  );
}
