import { afterEach, vi } from 'vitest';
import { cleanup, configure } from '@testing-library/react';

// screens load as separate chunks and the machine is shared: give findBy/waitFor room before failing
configure({ asyncUtilTimeout: 10_000 });

// jsdom lacks these two; antd's layout code calls them.
if (!('ResizeObserver' in globalThis)) {
  globalThis.ResizeObserver = class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
}
function widthQueryMatches(query: string): boolean {
  const min = /min-width:\s*(\d+)px/.exec(query);
  const max = /max-width:\s*(\d+)px/.exec(query);
  return (!min || window.innerWidth >= Number(min[1])) && (!max || window.innerWidth <= Number(max[1]));
}

if (typeof window !== 'undefined' && !window.matchMedia) {
  // answers width queries against the window's width, so a test picks the layout by setting innerWidth
  window.matchMedia = (query: string) =>
    ({
      matches: widthQueryMatches(query),
      media: query,
      onchange: null,
      addListener() {},
      removeListener() {},
      addEventListener() {},
      removeEventListener() {},
      dispatchEvent: () => false,
    }) as MediaQueryList;
}

afterEach(() => {
  cleanup();
  if (typeof localStorage !== 'undefined') localStorage.clear();
});

afterEach(() => {
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});
