import { Button, Input } from 'antd';
import { useEffect, useState, type FormEvent } from 'react';
import { Link, useNavigate } from 'react-router';
import { AuthCard } from '../../components/app/auth/AuthCard';
import { FormField, FormMessage, PasswordField } from '../../components/app/FormField';
import { useFieldErrors } from '../../components/app/useFieldErrors';
import { useFormSubmit } from '../../components/app/useFormSubmit';
import { useSendCode } from '../../components/app/useSendCode';
import { useAuth } from '../../contexts/app/AuthProvider';
import { checkEmailRegistered, sendEmailCode } from '../../lib/app/api/authApi';
import { checkCodeLength, checkPasswordLength } from '../../lib/app/rules/passwordChecks';

export default function RegisterPage() {
  const { ready, isAuthenticated, register } = useAuth();
  const navigate = useNavigate();
  const [email, setEmail] = useState('');
  const [code, setCode] = useState('');
  const [password, setPassword] = useState('');
  const { busy, formMessage, setFormMessage, submit } = useFormSubmit('注册失败');
  const { sending, sent, countdown, waiting, sendCode } = useSendCode('发送验证码失败', setFormMessage);
  const { errors, clearError, showErrors } = useFieldErrors<'code' | 'password'>();

  useEffect(() => {
    if (ready && isAuthenticated) navigate('/app/tasks/', { replace: true });
  }, [ready, isAuthenticated, navigate]);

  const onSendCode = () => {
    const address = email.trim();
    if (address === '') {
      setFormMessage('请先输入邮箱');
      return;
    }
    void sendCode(async () => {
      if (await checkEmailRegistered(address)) {
        setFormMessage('该邮箱已注册，请直接登录');
        return false;
      }
      await sendEmailCode(address, 'register');
    });
  };

  const onSubmit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    if (!showErrors({ code: checkCodeLength(code), password: checkPasswordLength(password) })) return;
    if (await submit(() => register(email.trim(), password, code.trim()))) navigate('/app/tasks/', { replace: true });
  };

  const codeButtonText = countdown > 0 ? `${countdown}s` : sent ? '重新发送' : '获取验证码';

  return (
    <AuthCard
      title="注册"
      subtitle="使用邮箱注册Tallyway账号"
      footer={
        <>
          已有账号？<Link to="/app/login/">登录</Link>
        </>
      }
    >
      <form onSubmit={onSubmit}>
        <FormField label="邮箱" htmlFor="register-email">
          <Input
            id="register-email"
            name="email"
            type="email"
            required
            autoComplete="email"
            placeholder="请输入邮箱"
            value={email}
            onChange={(e) => setEmail(e.target.value)}
          />
        </FormField>
        <FormField label="验证码" htmlFor="register-code" error={errors.code}>
          <div style={{ display: 'flex', gap: 8 }}>
            <Input
              id="register-code"
              name="code"
              required
              inputMode="numeric"
              pattern="\d{6}"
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
            <Button onClick={onSendCode} loading={sending} disabled={waiting} style={{ minWidth: 108 }}>
              {codeButtonText}
            </Button>
          </div>
        </FormField>
        <PasswordField
          label="密码"
          id="register-password"
          name="password"
          required
          autoComplete="new-password"
          placeholder="请输入密码"
          error={errors.password}
          value={password}
          onChange={(v) => {
            setPassword(v);
            clearError('password');
          }}
        />
        <FormMessage message={formMessage} />
        <Button type="primary" htmlType="submit" block loading={busy}>
          注册
        </Button>
      </form>
    </AuthCard>
  );
}
