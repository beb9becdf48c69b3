import { Button, Input } from 'antd';
import { useCallback, useEffect, useState, type FormEvent } from 'react';
import { Link, useNavigate, useSearchParams } from 'react-router';
import { AuthCard } from '../../components/app/auth/AuthCard';
import { FormField, PasswordField } from '../../components/app/FormField';
import { useFieldErrors } from '../../components/app/useFieldErrors';
import { useFormSubmit } from '../../components/app/useFormSubmit';
import { useAuth } from '../../contexts/app/AuthProvider';
import { loadLastLoginEmail } from '../../lib/app/storage/authSession';
import { checkPasswordGiven } from '../../lib/app/rules/passwordChecks';
import { safeNextPath } from '../../lib/app/rules/shellRules';

export default function LoginPage() {
  const { ready, isAuthenticated, signIn } = useAuth();
  const navigate = useNavigate();
  const [searchParams] = useSearchParams();
  const returnPath = safeNextPath(searchParams.get('next'));
  const [email, setEmail] = useState(loadLastLoginEmail);
  const [password, setPassword] = useState('');
  const { errors, clearError, showErrors } = useFieldErrors<'password'>();
  const showRefusal = useCallback((text: string) => showErrors({ password: text }), [showErrors]);
  const { busy, submit } = useFormSubmit('登录失败', showRefusal);

  useEffect(() => {
    if (ready && isAuthenticated) navigate(returnPath, { replace: true });
  }, [ready, isAuthenticated, returnPath, navigate]);

  const onSubmit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || !showErrors({ password: checkPasswordGiven(password) })) return;
    if (await submit(() => signIn(email.trim(), password))) navigate(returnPath, { replace: true });
  };

  return (
    <AuthCard
      title="登录"
      subtitle="Tallyway"
      footer={
        <>
          还没有账号？<Link to="/app/register/">注册</Link>
        </>
      }
    >
      <form onSubmit={onSubmit}>
        <FormField label="邮箱" htmlFor="login-email">
          <Input
            id="login-email"
            name="email"
            type="email"
            required
            autoComplete="username"
            placeholder="请输入邮箱"
            value={email}
            onChange={(e) => setEmail(e.target.value)}
          />
        </FormField>
        <PasswordField
          label="密码"
          id="login-password"
          name="password"
          required
          autoComplete="current-password"
          placeholder="请输入密码"
          error={errors.password}
          value={password}
          onChange={(v) => {
            setPassword(v);
            clearError('password');
          }}
        />
        <Button type="primary" htmlType="submit" block loading={busy}>
          登录
        </Button>
      </form>
    </AuthCard>
  );
}
