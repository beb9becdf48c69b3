// Field checks of the credential forms; each answers the message to show, or null.

export function checkPasswordGiven(password: string): string | null {
  return password.trim() === '' ? '请输入密码' : null;
}

/** Length counts every character typed, spaces included. */
export function checkPasswordLength(password: string): string | null {
  return Array.from(password).length < 8 ? '密码至少 8 位' : null;
}

export function checkPasswordsMatch(password: string, confirmation: string): string | null {
  return password !== confirmation ? '两次输入的密码不一致' : null;
}

export function checkCurrentPasswordGiven(password: string): string | null {
  return password.trim() === '' ? '请输入当前密码' : null;
}

export function checkCodeLength(code: string): string | null {
  return code.trim().length !== 6 ? '请输入 6 位验证码' : null;
}
