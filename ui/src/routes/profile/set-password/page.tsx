import { Button } from 'antd';
import { useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router';
import {
  BackToProfileLink,
  NewPasswordFields,
  PasswordScreenTitle,
} from '../../../components/app/auth/PasswordScreenParts';
import { FormMessage } from '../../../components/app/FormField';
import { useFieldErrors } from '../../../components/app/useFieldErrors';
import { useFormSubmit } from '../../../components/app/useFormSubmit';
import { useAuth } from '../../../contexts/app/AuthProvider';
import { setInitialPasswordRequest } from '../../../lib/app/api/authApi';
import { checkPasswordLength, checkPasswordsMatch } from '../../../lib/app/rules/passwordChecks';

export default function SetPasswordPage() {
  const { ready, refreshAuthProfile } = useAuth();
  const navigate = useNavigate();
  const [next, setNext] = useState('');
  const [confirm, setConfirm] = useState('');
  const { busy, formMessage, submit } = useFormSubmit('设置失败');
  const { errors, clearError, showErrors } = useFieldErrors<'next' | 'confirm'>();
  if (!ready) return null;

  const onSubmit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    if (!showErrors({ next: checkPasswordLength(next), confirm: checkPasswordsMatch(next, confirm) })) return;
    const set = await submit(async () => {
      await setInitialPasswordRequest(next);
      await refreshAuthProfile();
    });
    if (set) navigate('/app/profile/');
  };

  return (
    <div style={{ maxWidth: 420 }}>
      <BackToProfileLink />
      <PasswordScreenTitle title="设置密码" line="设置后可使用邮箱密码登录。" />
      <form onSubmit={onSubmit}>
        <NewPasswordFields
          idPrefix="set"
          confirmPlaceholder="再次输入密码"
          next={next}
          confirm={confirm}
          errors={errors}
          setNext={setNext}
          setConfirm={setConfirm}
          clearError={clearError}
        />
        <FormMessage message={formMessage} />
        <Button type="primary" htmlType="submit" loading={busy}>
          提交
        </Button>
      </form>
    </div>
  );
}
