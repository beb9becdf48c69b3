// The account calls under /v1/auth/. "Plain" calls carry no token and are never renewed; the others go
// through the client and so renew an expired access token once.
import { appFetch, appFetchJson } from './appFetch';
import { AppRequestError } from './apiErrors';
import type { AuthTokensResponse } from '../storage/authSession';

export type EmailOtpPurpose = 'register' | 'login' | 'reset';

export interface MeResponse {
  id: number;
  email: string;
  phone: string | null;
  hasPassword: boolean;
  avatarUrl?: string | null;
}

export interface AvatarUploadTicket {
  uploadUrl: string;
  contentType: string;
}

function plainPost<T>(path: string, json: unknown, errorFallback: string): Promise<T> {
  return appFetchJson<T>(path, { method: 'POST', json, auth: false, errorFallback });
}

export function loginRequest(email: string, password: string): Promise<AuthTokensResponse> {
  return plainPost('/v1/auth/login', { email, password }, '登录失败 ({status})');
}

export function registerRequest(email: string, password: string, code: string): Promise<AuthTokensResponse> {
  return plainPost('/v1/auth/register', { email, password, code }, '注册失败 ({status})');
}

/** Revokes the refresh token on the service; the answer is not examined. */
export async function logoutRequest(refreshToken: string): Promise<void> {
  await appFetch('/v1/auth/logout', { method: 'POST', json: { refreshToken }, auth: false });
}

export function meRequest(): Promise<MeResponse> {
  return appFetchJson<MeResponse>('/v1/auth/me');
}

/** Seconds before another code may be asked for, as the service allows. */
export const CODE_RESEND_SECONDS = 60;

export async function sendEmailCode(email: string, purpose: EmailOtpPurpose): Promise<void> {
  await plainPost('/v1/auth/email/send-code', { email, purpose }, '发送验证码失败');
}

export async function checkEmailRegistered(email: string): Promise<boolean> {
  const body = await plainPost<{ registered?: unknown } | null>('/v1/auth/email/check', { email }, '无法验证邮箱');
  return !!body?.registered;
}

export async function resetPasswordWithCode(email: string, code: string, newPassword: string): Promise<void> {
  await plainPost('/v1/auth/password/reset', { email, code, newPassword }, '重置失败');
}

export async function changePasswordRequest(currentPassword: string, newPassword: string): Promise<void> {
  await appFetchJson('/v1/auth/password', { method: 'PUT', json: { currentPassword, newPassword } });
}

export async function setInitialPasswordRequest(newPassword: string): Promise<void> {
  await appFetchJson('/v1/auth/password/initial', { method: 'PUT', json: { newPassword } });
}

export function requestAvatarUploadUrl(): Promise<AvatarUploadTicket> {
  return appFetchJson<AvatarUploadTicket>('/v1/auth/avatar/upload-url', { method: 'POST' });
}

/** Puts the picture at the ticket's address; only a content type travels with it, never the token. */
export async function uploadAvatarFile(ticket: AvatarUploadTicket, file: Blob): Promise<void> {
  const contentType = file.type.startsWith('image/') ? file.type : ticket.contentType;
  const response = await fetch(ticket.uploadUrl, {
    method: 'PUT',
    headers: { 'Content-Type': contentType },
    body: file,
  });
  if (!response.ok) throw new AppRequestError(`上传失败 (${response.status})`, response.status);
}

export async function confirmAvatarUpload(): Promise<void> {
  await appFetchJson('/v1/auth/avatar/confirm', { method: 'POST' });
}

export async function sendDeleteAccountCode(): Promise<void> {
  await appFetchJson('/v1/auth/account/send-delete-code', { method: 'POST', errorFallback: '发送失败 ({status})' });
}

export async function deleteAccountRequest(code: string): Promise<void> {
  await appFetchJson('/v1/auth/account/delete', {
    method: 'POST',
    json: { code },
    errorFallback: '注销失败 ({status})',
  });
}
