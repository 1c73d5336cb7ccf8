// The About dialog's package table, generated when the page is built: the page's runtime
// dependencies (package.json), each with the version the lock installs and its licence, publisher
// and repository read from its own package.json.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Plugin } from 'vite';

export interface PackageCredit {
  name: string;
  version: string;
  license: string;
  publisher: string;
  repository: string;
}

const kModuleId = 'virtual:mv7-licenses';

function text(v: unknown): string {
  if (typeof v === 'string') return v;
  if (v && typeof v === 'object') {
    const o = v as Record<string, unknown>;
    if (typeof o.name === 'string') return o.name;
    if (typeof o.type === 'string') return o.type;
    if (typeof o.url === 'string') return o.url;
  }
  return '';
}

function repositoryUrl(v: unknown): string {
  const raw = typeof v === 'string' ? v : v && typeof v === 'object' ? text((v as Record<string, unknown>).url) : '';
  return raw.replace(/^git\+/, '').replace(/\.git$/, '').replace(/^git:\/\//, 'https://').replace(/^github:/, 'https://github.com/');
}

export function readCredits(pageDir: string): PackageCredit[] {
  const manifest = JSON.parse(readFileSync(join(pageDir, 'package.json'), 'utf8')) as { dependencies?: Record<string, string> };
  const lock = JSON.parse(readFileSync(join(pageDir, 'package-lock.json'), 'utf8')) as {
    packages: Record<string, { version?: string; license?: string }>;
  };
  // Only the packages the page declares for its bundle: the build tools and their helpers, which the
  // lock also marks as non-development when a runtime package names them, never ship.
  return Object.keys(manifest.dependencies ?? {})
    .map((name) => {
      const path = `node_modules/${name}`;
      const entry = lock.packages[path] ?? {};
      const ownPath = join(pageDir, path, 'package.json');
      const own = existsSync(ownPath) ? (JSON.parse(readFileSync(ownPath, 'utf8')) as Record<string, unknown>) : {};
      return {
        name,
        version: entry.version ?? text(own.version),
        license: text(own.license) || entry.license || '',
        publisher: text(own.author),
        repository: repositoryUrl(own.repository),
      };
    })
    .sort((a, b) => a.name.localeCompare(b.name));
}

export function licensePlugin(pageDir: string): Plugin {
  return {
    name: 'mv7-licenses',
    resolveId: (id) => (id === kModuleId ? '\0' + kModuleId : null),
    load: (id) => (id === '\0' + kModuleId ? `export default ${JSON.stringify(readCredits(pageDir))};` : null),
  };
}
