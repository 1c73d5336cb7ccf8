// The About dialog's package table lists what the page ships: its declared runtime dependencies at
// the versions the lock installs, never the build tools the lock also carries.
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { readCredits } from '../../../build-tools/licensePlugin';

function writeJson(path: string, value: unknown) {
  mkdirSync(join(path, '..'), { recursive: true });
  writeFileSync(path, JSON.stringify(value));
}

describe('About credits', () => {
  it('lists the declared runtime dependencies with their locked versions and nothing else', () => {
    const dir = mkdtempSync(join(tmpdir(), 'credits-'));
    writeJson(join(dir, 'package.json'), { dependencies: { zeta: '^1.0.0', '@scope/alpha': '2.0.0' }, devDependencies: { builder: '3.0.0' } });
    writeJson(join(dir, 'package-lock.json'), {
      packages: {
        '': {},
        'node_modules/zeta': { version: '1.4.2', license: 'MIT' },
        'node_modules/@scope/alpha': { version: '2.0.0' },
        // A helper a runtime package names: non-development in the lock, yet never in the bundle.
        'node_modules/@babel/runtime': { version: '7.29.19' },
        'node_modules/zeta/node_modules/@babel/runtime': { version: '7.1.0' },
        'node_modules/builder': { version: '3.0.0', dev: true },
      },
    });
    writeJson(join(dir, 'node_modules/@scope/alpha/package.json'), {
      version: '2.0.0',
      license: 'ISC',
      author: { name: 'Alpha Team' },
      repository: { url: 'git+https://example.invalid/alpha.git' },
    });
    expect(readCredits(dir)).toEqual([
      { name: '@scope/alpha', version: '2.0.0', license: 'ISC', publisher: 'Alpha Team', repository: 'https://example.invalid/alpha' },
      { name: 'zeta', version: '1.4.2', license: 'MIT', publisher: '', repository: '' },
    ]);
  });

  it("the page's own table is exactly its dependencies, locked, with no build tool", () => {
    const pageDir = resolve(__dirname, '../../..');
    const manifest = JSON.parse(readFileSync(join(pageDir, 'package.json'), 'utf8')) as { dependencies: Record<string, string> };
    const lock = JSON.parse(readFileSync(join(pageDir, 'package-lock.json'), 'utf8')) as { packages: Record<string, { version: string }> };
    const credits = readCredits(pageDir);
    expect(credits.map((c) => c.name)).toEqual(Object.keys(manifest.dependencies).sort((a, b) => a.localeCompare(b)));
    for (const c of credits) expect(c.version).toBe(lock.packages[`node_modules/${c.name}`].version);
    expect(credits.filter((c) => c.name.startsWith('@babel/'))).toEqual([]);
  });
});
