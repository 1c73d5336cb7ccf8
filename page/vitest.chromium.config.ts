import { defineConfig } from 'vitest/config';

// The built page in Chromium (playwright-core). Run by CTest with the dumps and the page path.
// The failing tests are listed once more at the very end of the output.
export default defineConfig({
  test: {
    environment: 'node',
    globals: true,
    include: ['test/chromium/**/*.chromium.test.ts'],
    setupFiles: ['test/chromium/browserSetup.ts'],
    // A case of the expanded panel takes about 60 s beside a load of twice the cores.
    testTimeout: 120000,
    hookTimeout: 120000,
    // A poll waits for the page's real state; one second (the default) is short for a render of
    // the whole panel on a loaded machine.
    expect: { poll: { timeout: 15000 } },
    fileParallelism: false,
    reporters: ['default', './test/chromium/failureSummary.ts'],
  },
});
