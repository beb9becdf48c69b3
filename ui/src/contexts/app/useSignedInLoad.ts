// The load-on-sign-in effect that every data store runs: whenever the auth store's `ready` or
// `isAuthenticated` changes (once `ready` is true), the store's `ready` drops, then either the signed-out
// state is applied or the store's data is loaded, and `ready` rises again.
//
// Every sign-in change starts a new generation; an answer to a call made under an earlier one is dropped, so
// one user's data can never show for the next, and a load still running when the store goes away applies
// nothing.
import { useCallback, useEffect, useEffectEvent, useRef, useState } from 'react';
import { useAuth } from './AuthProvider';

export interface SignedInLoadSteps<T> {
  /** The store's load call, made on each sign-in. */
  load(): Promise<T>;
  /** Applies a load's answer. */
  onLoaded(value: T): void;
  /** Applies a failed load. */
  onFailed(err: unknown): void;
  /** Applies the signed-out state. */
  onSignedOut(): void;
  /** Runs first on each sign-in change, signed in or out. */
  onStart?(): void;
}

export interface SignedInLoad {
  /** False while a load on sign-in runs, and before the auth store is ready. */
  ready: boolean;
  /** Whether the latest sign-in change was a sign-in. */
  signedIn(): boolean;
  /** Taken before a call: applies the call's answer only while the sign-in it was made under still holds. */
  whileSameSession(): (apply: () => void) => void;
}

export function useSignedInLoad<T>(steps: SignedInLoadSteps<T>): SignedInLoad {
  const auth = useAuth();
  const [ready, setReady] = useState(false);
  const session = useRef({ generation: 0, signedIn: false });

  const run = useEffectEvent((signedIn: boolean, current: () => boolean) => {
    steps.onStart?.();
    if (!signedIn) {
      steps.onSignedOut();
      setReady(true);
      return;
    }
    steps
      .load()
      .then((value) => {
        if (current()) steps.onLoaded(value);
      })
      .catch((err: unknown) => {
        if (current()) steps.onFailed(err);
      })
      .finally(() => {
        if (current()) setReady(true);
      });
  });

  useEffect(() => {
    if (!auth.ready) return undefined;
    const state = session.current;
    const generation = ++state.generation;
    state.signedIn = auth.isAuthenticated;
    const current = () => state.generation === generation;
    setReady(false);
    run(auth.isAuthenticated, current);
    return () => {
      if (current()) state.generation++;
    };
  }, [auth.ready, auth.isAuthenticated]);

  const signedIn = useCallback(() => session.current.signedIn, []);

  const whileSameSession = useCallback(() => {
    const generation = session.current.generation;
    return (apply: () => void) => {
      if (session.current.generation === generation) apply();
    };
  }, []);

  return { ready, signedIn, whileSameSession };
}
