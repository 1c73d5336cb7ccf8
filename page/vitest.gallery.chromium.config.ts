import { defineConfig } from 'vitest/config';

// The control gallery in Chromium (geometry, canvas pixels, screenshots), through playwright-core
// started inside the tests. The page's Chromium suite picks the same file up as well.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['test/chromium/gallery.chromium.test.ts'],
    testTimeout: 60000,
    hookTimeout: 180000,
    fileParallelism: false,
  },
});
