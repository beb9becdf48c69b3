import { LeftOutlined } from '@ant-design/icons';
import { Link } from 'react-router';
import { appPalette } from '../../../lib/app/ui/appPalette';
import { PasswordField } from '../FormField';

export function PasswordScreenTitle({ title, line }: { title: string; line?: string }) {
  return (
    <>
      <h1 style={{ margin: '12px 0 4px', fontSize: 22, fontWeight: 600 }}>{title}</h1>
      {line ? (
        <p style={{ margin: '0 0 16px', color: appPalette.textSecondary }}>{line}</p>
      ) : (
        <div style={{ height: 16 }} />
      )}
    </>
  );
}

export function BackToProfileLink() {
  return (
    <Link to="/app/profile/" style={{ color: appPalette.textSecondary }}>
      <LeftOutlined /> 返回
    </Link>
  );
}

/** The new password and its confirmation, as every password screen asks for them; typing clears a field's message. */
export function NewPasswordFields({
  idPrefix,
  confirmPlaceholder,
  next,
  confirm,
  errors,
  setNext,
  setConfirm,
  clearError,
}: {
  idPrefix: string;
  confirmPlaceholder: string;
  next: string;
  confirm: string;
  errors: { next?: string | null; confirm?: string | null };
  setNext: (value: string) => void;
  setConfirm: (value: string) => void;
  clearError: (field: 'next' | 'confirm') => void;
}) {
  return (
    <>
      <PasswordField
        label="新密码"
        id={`${idPrefix}-new`}
        autoComplete="new-password"
        placeholder="请输入密码"
        error={errors.next}
        value={next}
        onChange={(value) => {
          setNext(value);
          clearError('next');
        }}
      />
      <PasswordField
        label="确认密码"
        id={`${idPrefix}-confirm`}
        autoComplete="new-password"
        placeholder={confirmPlaceholder}
        error={errors.confirm}
        value={confirm}
        onChange={(value) => {
          setConfirm(value);
          clearError('confirm');
        }}
      />
    </>
  );
}
