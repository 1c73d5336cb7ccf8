// The About dialog's package table, generated from the lock when the page is built: every
// package the page's bundle may contain (the lock's non-development entries), with its version,
// licence, publisher and repository read from its own package.json.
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
  const lock = JSON.parse(readFileSync(join(pageDir, 'package-lock.json'), 'utf8')) as {
    packages: Record<string, { version?: string; dev?: boolean; devOptional?: boolean; license?: string }>;
  };
  const out: PackageCredit[] = [];
  for (const [path, entry] of Object.entries(lock.packages)) {
    if (!path.startsWith('node_modules/') || entry.dev || entry.devOptional) continue;
    const name = path.slice(path.lastIndexOf('node_modules/') + 'node_modules/'.length);
    const manifestPath = join(pageDir, path, 'package.json');
    const manifest = existsSync(manifestPath) ? (JSON.parse(readFileSync(manifestPath, 'utf8')) as Record<string, unknown>) : {};
    out.push({
      name,
      version: entry.version ?? text(manifest.version),
      license: text(manifest.license) || entry.license || '',
      publisher: text(manifest.author),
      repository: repositoryUrl(manifest.repository),
    });
  }
  const seen = new Set<string>();
  return out
    .filter((c) => (seen.has(`${c.name}@${c.version}`) ? false : (seen.add(`${c.name}@${c.version}`), true)))
    .sort((a, b) => a.name.localeCompare(b.name));
}

export function licensePlugin(pageDir: string): Plugin {
  return {
    name: 'mv7-licenses',
    resolveId: (id) => (id === kModuleId ? '\0' + kModuleId : null),
    load: (id) => (id === '\0' + kModuleId ? `export default ${JSON.stringify(readCredits(pageDir))};` : null),
  };
}
