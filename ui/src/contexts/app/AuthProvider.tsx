// The authentication store: whether a user is signed in, who it is, and the operations that change that.
// Every data store watches its `ready`/`isAuthenticated` pair.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import {
  confirmAvatarUpload,
  loginRequest,
  logoutRequest,
  meRequest,
  registerRequest,
  requestAvatarUploadUrl,
  uploadAvatarFile,
} from '../../lib/app/api/authApi';
import {
  APP_SESSION_EXPIRED_EVENT,
  clearPersistedAuth,
  loadPersistedAuth,
  persistAuth,
  persistLastLoginEmail,
  type AuthTokensResponse,
} from '../../lib/app/storage/authSession';

export interface AuthState {
  /** The start-up check has finished; never goes back to false. */
  ready: boolean;
  isAuthenticated: boolean;
  userEmail: string | null;
  userId: number | null;
  userPhone: string | null;
  /** False for accounts without a password yet: the profile offers "set" instead of "change". */
  hasPassword: boolean;
  avatarUrl: string | null;
}

export interface AuthContextValue extends AuthState {
  signIn(email: string, password: string): Promise<void>;
  register(email: string, password: string, code: string): Promise<void>;
  /** Never fails: the service is told when it can be, the local session always ends. */
  signOut(): Promise<void>;
  /** Reloads the profile after a password or avatar change; does nothing without a session. */
  refreshAuthProfile(): Promise<void>;
  /** Uploads a new avatar picture and reloads the profile; the first failing step stops the chain. */
  changeAvatar(file: Blob): Promise<void>;
}

const INITIAL_STATE: AuthState = {
  ready: false,
  isAuthenticated: false,
  userEmail: null,
  userId: null,
  userPhone: null,
  hasPassword: true,
  avatarUrl: null,
};

function signedOut(state: AuthState): AuthState {
  return { ...state, isAuthenticated: false, userEmail: null, userId: null, userPhone: null, avatarUrl: null };
}

const AuthContext = createContext<AuthContextValue | null>(null);

export function AuthProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState<AuthState>(INITIAL_STATE);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    let current = true;
    const check = async () => {
      if (loadPersistedAuth()?.accessToken) {
        try {
          const me = await meRequest();
          if (!current) return;
          setState((s) => ({
            ...s,
            isAuthenticated: true,
            userEmail: me.email,
            userId: me.id,
            userPhone: me.phone ?? null,
            hasPassword: me.hasPassword,
            avatarUrl: me.avatarUrl ?? null,
          }));
        } catch {
          if (!current) return;
          clearPersistedAuth();
          setState(signedOut);
        }
      }
      if (current) setState((s) => ({ ...s, ready: true }));
    };
    void check();
    return () => {
      current = false;
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    const onExpired = () => setState(signedOut);
    window.addEventListener(APP_SESSION_EXPIRED_EVENT, onExpired);
    return () => window.removeEventListener(APP_SESSION_EXPIRED_EVENT, onExpired);
  }, []);

  const applyTokenPair = useCallback(async (tokens: AuthTokensResponse) => {
    const { user } = tokens;
    const hasPassword = user.hasPassword ?? true;
    persistLastLoginEmail(user.email);
    persistAuth({
      accessToken: tokens.accessToken,
      refreshToken: tokens.refreshToken,
      userEmail: user.email,
      userId: user.id,
      hasPassword,
      userPhone: user.phone ?? null,
    });
    setState((s) => ({
      ...s,
      isAuthenticated: true,
      userEmail: user.email,
      userId: user.id,
      userPhone: user.phone ?? null,
      hasPassword,
      avatarUrl: user.avatarUrl ?? null,
    }));
    try {
      const me = await meRequest();
      if (mounted.current) setState((s) => ({ ...s, avatarUrl: me.avatarUrl ?? null }));
    } catch {
      // the avatar from the token answer stays
    }
  }, []);

  const signIn = useCallback(
    async (email: string, password: string) => applyTokenPair(await loginRequest(email, password)),
    [applyTokenPair],
  );

  const register = useCallback(
    async (email: string, password: string, code: string) =>
      applyTokenPair(await registerRequest(email, password, code)),
    [applyTokenPair],
  );

  const signOut = useCallback(async () => {
    const refreshToken = loadPersistedAuth()?.refreshToken;
    if (refreshToken) {
      try {
        await logoutRequest(refreshToken);
      } catch {
        // the local session ends regardless
      }
    }
    clearPersistedAuth();
    if (mounted.current) setState(signedOut);
  }, []);

  const refreshAuthProfile = useCallback(async () => {
    if (!loadPersistedAuth()?.accessToken) return;
    const me = await meRequest();
    // read again: the call may have renewed the tokens meanwhile
    const stored = loadPersistedAuth();
    if (stored) {
      persistAuth({
        ...stored,
        userEmail: me.email,
        userId: me.id,
        hasPassword: me.hasPassword,
        userPhone: me.phone ?? null,
      });
    }
    if (!mounted.current) return;
    setState((s) => ({
      ...s,
      userEmail: me.email,
      userId: me.id,
      userPhone: me.phone ?? null,
      hasPassword: me.hasPassword,
      avatarUrl: me.avatarUrl ?? null,
    }));
  }, []);

  const changeAvatar = useCallback(
    async (file: Blob) => {
      const ticket = await requestAvatarUploadUrl();
      await uploadAvatarFile(ticket, file);
      await confirmAvatarUpload();
      await refreshAuthProfile();
    },
    [refreshAuthProfile],
  );

  const value = useMemo<AuthContextValue>(
    () => ({ ...state, signIn, register, signOut, refreshAuthProfile, changeAvatar }),
    [state, signIn, register, signOut, refreshAuthProfile, changeAvatar],
  );
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthContextValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error('useAuth must be used within AuthProvider');
  return value;
}
