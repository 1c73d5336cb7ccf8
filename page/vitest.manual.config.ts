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
    fileParallelism: false,
  },
});
