// Which sign-in a store's answers belong to. Every sign-in change starts a new generation; an answer to a call
// made under an earlier one is dropped, so one user's data can never show for the next.
import { useCallback, useRef } from 'react';

export interface SignInGeneration {
  /**
   * Called by the store's load effect on each sign-in change. `current` tells whether that change still holds;
   * `end` is the effect's clean-up, so a load still running when the store goes away applies nothing.
   */
  begin(signedIn: boolean): { current: () => boolean; end: () => void };
  /** Whether the latest sign-in change was a sign-in. */
  signedIn(): boolean;
  /** Taken before a call: applies the call's answer only while the sign-in it was made under still holds. */
  whileSameSession(): (apply: () => void) => void;
}

export function useSignInGeneration(): SignInGeneration {
  const session = useRef({ generation: 0, signedIn: false });

  const begin = useCallback((signedIn: boolean) => {
    const generation = ++session.current.generation;
    session.current.signedIn = signedIn;
    const current = () => session.current.generation === generation;
    return {
      current,
      end: () => {
        if (current()) session.current.generation++;
      },
    };
  }, []);

  const signedIn = useCallback(() => session.current.signedIn, []);

  const whileSameSession = useCallback(() => {
    const generation = session.current.generation;
    return (apply: () => void) => {
      if (session.current.generation === generation) apply();
    };
  }, []);

  return { begin, signedIn, whileSameSession };
}
