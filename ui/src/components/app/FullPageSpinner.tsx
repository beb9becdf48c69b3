import { Spin } from 'antd';
import type { ReactNode } from 'react';
import { appPalette } from '../../lib/app/ui/appPalette';

/** Content centred on the light grey full-window background, shown while something decides what to render. */
export function FullPageCentered({ children }: { children: ReactNode }) {
  return (
    <div
      style={{
        minHeight: '100vh',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        background: appPalette.surfaceList,
        color: appPalette.textSecondary,
      }}
    >
      {children}
    </div>
  );
}

export function FullPageSpinner() {
  return (
    <FullPageCentered>
      <Spin />
    </FullPageCentered>
  );
}
