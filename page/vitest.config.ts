import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { licensePlugin } from './build-tools/licensePlugin';

export default defineConfig({
  plugins: [react(), licensePlugin(__dirname)],
  define: { __MV7_SERVICE_ORIGIN__: JSON.stringify('') },
  test: {
    environment: 'jsdom',
    globals: true,
    include: ['test/unit/**/*.test.{ts,tsx}'],
    setupFiles: ['test/unit/setup.ts'],
    testTimeout: 10000,
  },
});
