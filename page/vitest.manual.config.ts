import { defineConfig } from 'vitest/config';

// The user manual's pictures (test/chromium/manualShots.shots.ts), in Chromium against the host fake.
export default defineConfig({
  test: {
    environment: 'node',
    globals: true,
    include: ['test/chromium/manualShots.shots.ts'],
    setupFiles: ['test/chromium/browserSetup.ts'],
    testTimeout: 60000,
    hookTimeout: 60000,
    // A poll waits for the page's real state; one second (the default) is short for a render of
    // the whole panel on a loaded machine.
    expect: { poll: { timeout: 15000 } },
    fileParallelism: false,
  },
});
