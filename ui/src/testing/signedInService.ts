import { persistAuth } from '../lib/app/storage/authSession';
import { installFakeService, type FakeHandler } from './fakeFetch';

export interface FakeAccount {
  email?: string;
  phone?: string | null;
  userId?: number;
}

/**
 * A stored session for a signed-in account and a fake service that knows it (GET /v1/auth/me); `handlers` add
 * or replace answers.
 */
export function signInFakeService(handlers: Record<string, FakeHandler> = {}, account: FakeAccount = {}) {
  const { email = 'a@example.com', phone = null, userId = 1 } = account;
  persistAuth({
    accessToken: 'acc',
    refreshToken: 'ref',
    userEmail: email,
    userId,
    hasPassword: true,
    userPhone: phone,
  });
  return installFakeService({
    'GET /v1/auth/me': () => ({ json: { id: userId, email, phone, hasPassword: true } }),
    ...handlers,
  });
}
