// The toast service screens use for short success, warning and error messages.
import { message } from 'antd';
import type { MessageInstance } from 'antd/es/message/interface';
import { isAppSessionExpired } from '../api/apiErrors';

let bound: MessageInstance | null = null;

/** Called by the app root with the toast service living inside the UI tree, and with null when it goes away. */
export function bindAppMessage(service: MessageInstance | null): void {
  bound = service;
}

/** The bound toast service, or the UI kit's global one outside the app tree. */
export function appMessage(): MessageInstance {
  return bound ?? message;
}

/** The error toast of a failed background action; an ended session shows nothing, the sign-in screen takes over. */
export function toastFailure(err: unknown, text: string): void {
  if (!isAppSessionExpired(err)) appMessage().error(text);
}
