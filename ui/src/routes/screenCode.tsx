// A screen's code, fetched when the screen is first drawn or ahead of that. A screen whose code has already
// arrived draws at once; one still on its way suspends to the nearest loading indicator. Fetching the start
// screen's code ahead matters twice over: it travels while the session is checked, and a screen that never
// suspends is not held back by React's minimum time for showing a loading indicator (300 ms from the moment it
// appeared), which otherwise delays a screen whose data was there before its code.
import { lazy, useState, type ComponentType } from 'react';

export interface ScreenCode {
  Screen: ComponentType;
  /** Starts fetching the code; a failure is left for the screen's own draw to meet again. */
  preload(): void;
}

export function screenCode(load: () => Promise<{ default: ComponentType }>): ScreenCode {
  let loaded: ComponentType | null = null;
  let loading: Promise<{ default: ComponentType }> | null = null;
  const fetchCode = () =>
    (loading ??= load().then(
      (module) => {
        loaded = module.default;
        return module;
      },
      (err: unknown) => {
        loading = null;
        throw err;
      },
    ));
  const Suspending = lazy(fetchCode);
  function Screen() {
    // chosen once per mount: switching from one to the other would mount the screen anew
    const [Loaded] = useState(() => loaded);
    return Loaded ? <Loaded /> : <Suspending />;
  }
  return {
    Screen,
    preload: () => {
      fetchCode().catch(() => undefined);
    },
  };
}
