import { defineConfig } from 'vitest/config';

// The browser suite: a fresh local service, a bundle built against it, a static server, and chromium.
export default defineConfig({
  test: {
    include: ['e2e/**/*.e2e.ts'],
    environment: 'node',
    globalSetup: ['e2e/harness/globalSetup.ts'],
    testTimeout: 60_000,
    hookTimeout: 120_000,
    // expect.poll gives up after 1 s by default, too soon for a page on a loaded machine
    expect: { poll: { timeout: 10_000 } },
    // one browser at a time: the machine is shared
    fileParallelism: false,
    // a browser test that loses a race with the page under a loaded machine gets one more try; a test that
    // passes only on its retry is still listed in the report and is a fault to mend
    retry: 1,
  },
});
