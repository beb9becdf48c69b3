import { Input } from 'antd';
import type { ReactNode } from 'react';
import { appPalette } from '../../lib/app/ui/appPalette';

/** A labelled form field with its message in red underneath. */
export function FormField({
  label,
  htmlFor,
  error,
  children,
}: {
  label: string;
  htmlFor: string;
  error?: string | null;
  children: ReactNode;
}) {
  const messageId = `${htmlFor}-message`;
  return (
    <div style={{ marginBottom: 16 }}>
      <label htmlFor={htmlFor} style={{ display: 'block', marginBottom: 6, color: appPalette.textPrimary }}>
        {label}
      </label>
      {children}
      {error ? (
        <div id={messageId} role="alert" style={{ marginTop: 4, color: appPalette.danger, fontSize: 13 }}>
          {error}
        </div>
      ) : null}
    </div>
  );
}

/** A labelled password input with its message underneath; the input is marked while the message shows. */
export function PasswordField({
  label,
  id,
  name,
  required,
  autoComplete,
  placeholder,
  error,
  value,
  onChange,
}: {
  label: string;
  id: string;
  name?: string;
  required?: boolean;
  autoComplete: string;
  placeholder: string;
  error?: string | null;
  value: string;
  onChange: (value: string) => void;
}) {
  return (
    <FormField label={label} htmlFor={id} error={error}>
      <Input.Password
        id={id}
        name={name}
        required={required}
        autoComplete={autoComplete}
        placeholder={placeholder}
        status={error ? 'error' : undefined}
        aria-describedby={error ? `${id}-message` : undefined}
        value={value}
        onChange={(e) => onChange(e.target.value)}
      />
    </FormField>
  );
}

/** The message for the whole form, above its submit button. */
export function FormMessage({ message }: { message?: string | null }) {
  if (!message) return null;
  return (
    <div role="alert" style={{ marginBottom: 12, color: appPalette.danger }}>
      {message}
    </div>
  );
}
