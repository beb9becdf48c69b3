import type { ReactNode } from 'react';
import { appPalette } from '../../../lib/app/ui/appPalette';

/** The single centred card of the sign-in and registration screens, with its footer line below. */
export function AuthCard({
  title,
  subtitle,
  children,
  footer,
}: {
  title: string;
  subtitle: string;
  children: ReactNode;
  footer: ReactNode;
}) {
  return (
    <div
      style={{
        minHeight: '100vh',
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        justifyContent: 'center',
        padding: 16,
        boxSizing: 'border-box',
        background: appPalette.surfaceList,
      }}
    >
      <div
        style={{
          width: '100%',
          maxWidth: 420,
          boxSizing: 'border-box',
          padding: '32px 28px 24px',
          background: appPalette.surfaceCard,
          borderRadius: 12,
          boxShadow: '0 4px 24px rgba(0, 0, 0, 0.06)',
        }}
      >
        <h1 style={{ margin: 0, fontSize: 24, fontWeight: 600, color: appPalette.textPrimary }}>{title}</h1>
        <p style={{ margin: '6px 0 24px', color: appPalette.textSecondary }}>{subtitle}</p>
        {children}
      </div>
      <p style={{ marginTop: 16, color: appPalette.textSecondary }}>{footer}</p>
    </div>
  );
}
