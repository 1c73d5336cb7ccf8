import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { licensePlugin } from './build-tools/licensePlugin';
import { viteSingleFile } from 'vite-plugin-singlefile';

// One self-contained file: script, styles and both font families inlined, so every
// deliverable can carry the same bytes and the page needs nothing from outside.
export default defineConfig({
  plugins: [react(), viteSingleFile({ removeViteModuleLoader: true }), licensePlugin(__dirname)],
  // The maker's web service: one setting for the update check, the manual and the update page.
  define: { __MV7_SERVICE_ORIGIN__: JSON.stringify(process.env.MV7_SERVICE_ORIGIN ?? '') },
  base: './',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: Number.MAX_SAFE_INTEGER,
    cssCodeSplit: false,
    reportCompressedSize: false,
    chunkSizeWarningLimit: 4096,
  },
});
