// How an account is named and pictured in the sidebar and on the profile screen.

/** The e-mail ending the service gives accounts that have only a phone number. */
export const PHONE_ACCOUNT_EMAIL_SUFFIX = '@phone.tallyway.invalid';

export function hasRealEmail(email: string | null | undefined): boolean {
  return !!email && !email.endsWith(PHONE_ACCOUNT_EMAIL_SUFFIX);
}

/** The phone without its first "+86", "手机账号" for a phone-only account without one, else the e-mail, else "—". */
export function accountDisplayName(email: string | null | undefined, phone: string | null | undefined): string {
  if (phone) return phone.startsWith('+86') ? phone.slice(3) : phone;
  if (email && email.endsWith(PHONE_ACCOUNT_EMAIL_SUFFIX)) return '手机账号';
  return email || '—';
}

/** The letter shown on an avatar without a picture. */
export function avatarLetter(displayName: string): string {
  const first = Array.from(displayName.trim())[0];
  return first ? first.toUpperCase() : '?';
}
