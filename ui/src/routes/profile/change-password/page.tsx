import { LeftOutlined } from '@ant-design/icons';
import { Button, Input } from 'antd';
import { useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router';
import {
  BackToProfileLink,
  NewPasswordFields,
  PasswordScreenTitle,
} from '../../../components/app/auth/PasswordScreenParts';
import { FormField, FormMessage, PasswordField } from '../../../components/app/FormField';
import { useFieldErrors } from '../../../components/app/useFieldErrors';
import { useFormSubmit } from '../../../components/app/useFormSubmit';
import { useSendCode } from '../../../components/app/useSendCode';
import { useAuth } from '../../../contexts/app/AuthProvider';
import { hasRealEmail } from '../../../lib/app/rules/accountDisplay';
import { appPalette } from '../../../lib/app/ui/appPalette';
import { changePasswordRequest, resetPasswordWithCode, sendEmailCode } from '../../../lib/app/api/authApi';
import {
  checkCodeLength,
  checkCurrentPasswordGiven,
  checkPasswordLength,
  checkPasswordsMatch,
} from '../../../lib/app/rules/passwordChecks';

export default function ChangePasswordPage() {
  const { ready, userEmail } = useAuth();
  const [mode, setMode] = useState<'change' | 'reset'>('change');
  if (!ready) return null;
  const canReset = hasRealEmail(userEmail);
  if (mode === 'reset' && canReset) return <ResetForm email={userEmail ?? ''} onBack={() => setMode('change')} />;
  return <ChangeForm onForgot={canReset ? () => setMode('reset') : undefined} />;
}

function ChangeForm({ onForgot }: { onForgot?: () => void }) {
  const { refreshAuthProfile } = useAuth();
  const navigate = useNavigate();
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirm, setConfirm] = useState('');
  const { busy, formMessage, submit } = useFormSubmit('修改失败');
  const { errors, clearError, showErrors } = useFieldErrors<'current' | 'next' | 'confirm'>();

  const onSubmit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const valid = showErrors({
      current: checkCurrentPasswordGiven(current),
      next: checkPasswordLength(next),
      confirm: checkPasswordsMatch(next, confirm),
    });
    if (!valid) return;
    const changed = await submit(async () => {
      await changePasswordRequest(current, next);
      await refreshAuthProfile();
    });
    if (changed) navigate('/app/profile/');
  };

  return (
    <div style={{ maxWidth: 420 }}>
      <BackToProfileLink />
      <PasswordScreenTitle title="修改密码" />
      <form onSubmit={onSubmit}>
        <PasswordField
          label="当前密码"
          id="change-current"
          autoComplete="current-password"
          placeholder="当前密码"
          error={errors.current}
          value={current}
          onChange={(v) => {
            setCurrent(v);
            clearError('current');
          }}
        />
        <NewPasswordFields
          idPrefix="change"
          confirmPlaceholder="再次输入新密码"
          next={next}
          confirm={confirm}
          errors={errors}
          setNext={setNext}
          setConfirm={setConfirm}
          clearError={clearError}
        />
        {onForgot && (
          <div style={{ marginBottom: 12 }}>
            <Button type="link" onClick={onForgot} style={{ padding: 0, height: 'auto' }}>
              忘记密码？
            </Button>
          </div>
        )}
        <FormMessage message={formMessage} />
        <Button type="primary" htmlType="submit" loading={busy}>
          提交
        </Button>
      </form>
    </div>
  );
}

function ResetForm({ email, onBack }: { email: string; onBack: () => void }) {
  const { refreshAuthProfile } = useAuth();
  const navigate = useNavigate();
  const [code, setCode] = useState('');
  const [next, setNext] = useState('');
  const [confirm, setConfirm] = useState('');
  const [success, setSuccess] = useState<string | null>(null);
  const { busy, formMessage, setFormMessage, submit } = useFormSubmit('重置失败');
  const { sending, countdown, waiting, sendCode } = useSendCode('发送失败', setFormMessage);
  const { errors, clearError, showErrors } = useFieldErrors<'code' | 'next' | 'confirm'>();

  const onSend = () => void sendCode(() => sendEmailCode(email, 'reset'));

  const onSubmit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const valid = showErrors({
      code: checkCodeLength(code),
      next: checkPasswordLength(next),
      confirm: checkPasswordsMatch(next, confirm),
    });
    if (!valid) return;
    if (!(await submit(() => resetPasswordWithCode(email, code.trim(), next)))) return;
    setSuccess('密码已重置');
    try {
      await refreshAuthProfile();
    } catch {
      // the password is reset either way; the profile reloads on the next screen
    }
    navigate('/app/profile/');
  };

  const sendText = sending ? '发送中…' : countdown > 0 ? `${countdown}s` : '发送验证码';

  return (
    <div style={{ maxWidth: 420 }}>
      <Button type="link" onClick={onBack} style={{ padding: 0, color: appPalette.textSecondary }}>
        <LeftOutlined /> 返回修改密码
      </Button>
      <PasswordScreenTitle title="重置密码" line={`验证码将发送至 ${email}`} />
      <form onSubmit={onSubmit}>
        <FormField label="验证码" htmlFor="reset-code" error={errors.code}>
          <div style={{ display: 'flex', gap: 8 }}>
            <Input
              id="reset-code"
              inputMode="numeric"
              maxLength={6}
              autoComplete="one-time-code"
              placeholder="6 位验证码"
              status={errors.code ? 'error' : undefined}
              value={code}
              onChange={(e) => {
                setCode(e.target.value);
                clearError('code');
              }}
            />
            <Button onClick={onSend} disabled={waiting} style={{ minWidth: 108 }}>
              {sendText}
            </Button>
          </div>
        </FormField>
        <NewPasswordFields
          idPrefix="reset"
          confirmPlaceholder="再次输入新密码"
          next={next}
          confirm={confirm}
          errors={errors}
          setNext={setNext}
          setConfirm={setConfirm}
          clearError={clearError}
        />
        <FormMessage message={formMessage} />
        {success && <div style={{ marginBottom: 12, color: appPalette.brand }}>{success}</div>}
        <Button type="primary" htmlType="submit" loading={busy}>
          提交
        </Button>
      </form>
    </div>
  );
}
