// The one entry point for yes/no questions; the dialog itself is drawn by ConfirmDialogHost.
import type { ReactNode } from 'react';

export interface ConfirmActionProps {
  title?: ReactNode;
  /** Text is shown as a grey paragraph, a view as it is. */
  content?: ReactNode;
  okText?: string;
  cancelText?: string;
  okButtonProps?: { danger?: boolean };
  centered?: boolean;
  /** May be asynchronous; the dialog stays open (and busy) until it settles, and stays open if it fails. */
  onOk?: () => unknown;
  onCancel?: () => void;
}

/** The request as the host receives it, with the defaults filled in. */
export type ConfirmRequest = ConfirmActionProps & { okText: string; cancelText: string; centered: boolean };

export interface ConfirmHandle {
  /** Closes this request, if it is still the one on screen. */
  destroy(): void;
}

export type ConfirmDialogHostApi = (request: ConfirmRequest) => ConfirmHandle;

let boundHost: ConfirmDialogHostApi | null = null;

export function bindConfirmDialogHost(host: ConfirmDialogHostApi | null): void {
  boundHost = host;
}

export function confirmAction(props: ConfirmActionProps): ConfirmHandle {
  const request: ConfirmRequest = {
    ...props,
    okText: props.okText ?? '确认',
    cancelText: props.cancelText ?? '取消',
    centered: props.centered ?? true,
  };
  if (boundHost) return boundHost(request);
  // without a host (outside the app's providers) the kit's own confirm asks; it is loaded only then
  let destroyed = false;
  let destroy: (() => void) | null = null;
  void import('antd/es/modal').then(({ default: Modal }) => {
    if (destroyed) return;
    destroy = Modal.confirm({ ...request, title: request.title ?? '确认' }).destroy;
  });
  return {
    destroy: () => {
      destroyed = true;
      destroy?.();
    },
  };
}
