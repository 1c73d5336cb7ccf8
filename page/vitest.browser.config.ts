import { defineConfig } from 'vitest/config';

// Tests that need a real browser engine (geometry, canvas pixels, screenshots): Chromium through
// playwright-core, started inside the tests.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['test/browser/**/*.test.ts'],
    testTimeout: 60000,
    hookTimeout: 180000,
    fileParallelism: false,
  },
});
