import { defineConfig } from 'vitest/config';

// The page's Chromium benchmark (cmake --build --preset release --target mv7_page_bench).
export default defineConfig({
  test: {
    environment: 'node',
    globals: true,
    include: ['test/bench/**/*.bench.test.ts'],
    setupFiles: ['test/chromium/browserSetup.ts'],
    testTimeout: 300000,
  },
});
