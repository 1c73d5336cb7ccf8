// Writing dumps: a bank of 32 patches read back, the single-patch file byte by byte, re-framing,
// and Debian's midicsv as an outside reader of every file the page writes.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { P, enumIndexToValue, kLowerPatchOffset, kLowerToneOffset } from '../../../src/params/paramIds';
import { encodeBankAsMid, encodePatchAsMid } from '../../../src/sysex/dumpEncode';
import { performanceKeys, toneKeys } from '../../../src/sysex/documentKeys';
import { importDump } from '../../../src/sysex/importDump';
import { buildPatchDocument, type PatchDocument } from '../../../src/sysex/patchDocument';
import { rolandChecksum } from './dumpBytes';

// Each parameter's options (0 for a level); LFO-1 Saw Down is left out, it reads back as Saw Up.
const optionsOf: Record<number, number> = {
  [P.KeyMode]: 4, [P.OctaveShift]: 5, [P.AssignMode]: 5, [P.HoldMode]: 3, [P.VCO1BendMode]: 3, [P.VCO2BendMode]: 3, [P.LFO2Mode]: 2,
  [P.VCOKeyFollowSel]: 3, [P.VCO1ModMode]: 3, [P.VCO2ModMode]: 3, [P.VCO1Range]: 5, [P.VCO2Range]: 7, [P.VCO1Wave]: 4,
  [P.VCO2Wave]: 4, [P.VCFEnvSelect]: 2, [P.VCFEnvPolarity]: 2, [P.Env1DynamicsOn]: 2, [P.Env2DynamicsOn]: 2, [P.LFO1Wave]: 5,
  [P.PWMSource]: 3, [P.PWMPolarity]: 2, [P.XModPolarity]: 2, [P.VCOSync]: 3, [P.EGReset]: 2,
};
const fixedTone: Record<number, number> = { [P.RevSelect]: 0, [P.LFO1SyncOn]: 0, [P.LFO1SyncDiv]: 8 / 21 };

function seededRandom(seed: number) {
  let s = seed >>> 0;
  return () => ((s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32);
}

function randomValue(index: number, rnd: () => number): number {
  const upper = index >= kLowerPatchOffset ? index - kLowerPatchOffset : index;
  const n = optionsOf[upper];
  if (!n) return index === P.SplitPoint ? rnd() : Math.round(rnd() * 100) / 100;
  let option = Math.floor(rnd() * n);
  if (upper === P.LFO1Wave && option === 2) option = 1;
  return enumIndexToValue(option, n);
}

function randomDocument(rnd: () => number): PatchDocument {
  const perf: Record<number, number> = {};
  for (const [, i] of performanceKeys) perf[i] = randomValue(i, rnd);
  const tone = () => {
    const t: Record<number, number> = { ...fixedTone };
    for (const [, i] of toneKeys) if (!(i in fixedTone)) t[i] = randomValue(i, rnd);
    return t;
  };
  return buildPatchDocument(perf, tone(), tone());
}

function expectClose(actual: Record<string, number>, expected: Record<string, number>, what: string) {
  for (const [key, v] of Object.entries(expected)) {
    expect(Math.abs(actual[key] - v), `${what} ${key}`).toBeLessThanOrEqual(0.01);
  }
}

describe('a bank of 32 documents', () => {
  it('imports back as 64 patches 11 … 88, the first 32 equal to the documents', () => {
    const rnd = seededRandom(20261213);
    const docs = Array.from({ length: 32 }, () => randomDocument(rnd));
    const init = randomDocument(rnd);
    const { patches, stats } = importDump(encodeBankAsMid(docs, init));
    expect(stats).toMatchObject({ acceptedDatFrames: 16, checksumMismatches: 0, setsTotal: 64 });
    expect(patches.map((p) => p.name)).toEqual(Array.from({ length: 64 }, (_, i) => `${(i >> 3) + 1}${(i % 8) + 1}`));
    docs.forEach((doc, n) => {
      const got = patches[n].document.patch;
      expectClose(got.params, doc.patch.params, `patch ${n}`);
      expectClose(got.toneA.params, doc.patch.toneA.params, `tone A ${n}`);
      expectClose(got.toneB.params, doc.patch.toneB.params, `tone B ${n}`);
    });
    // Patches 33 … 64 are the Init performance on tone 0.
    expectClose(patches[40].document.patch.params, init.patch.params, 'dummy');
    expectClose(patches[40].document.patch.toneB.params, docs[0].patch.toneA.params, 'dummy tone');
  });

  it('with no document chosen every patch comes from Init', () => {
    const init = randomDocument(seededRandom(7));
    const { patches } = importDump(encodeBankAsMid(new Array(32).fill(null), init));
    for (const n of [0, 17, 31]) {
      expectClose(patches[n].document.patch.params, init.patch.params, `patch ${n}`);
      expectClose(patches[n].document.patch.toneA.params, init.patch.toneA.params, `tone A ${n}`);
      expectClose(patches[n].document.patch.toneB.params, init.patch.toneB.params, `tone B ${n}`);
    }
  });

  it('documents from elsewhere: missing, mistyped and out-of-range values encode as 0 or clamp', () => {
    const odd = { format: 'com.morva7.patch', kind: 'patch', patch: { params: { 'patch.balance': 'x', 'patch.lfo2Rate': 7 }, toneA: 5 } };
    const { patches } = importDump(encodeBankAsMid([odd], randomDocument(seededRandom(3))));
    const got = patches[0].document.patch;
    expect([got.params['patch.balance'], got.params['patch.lfo2Rate'], got.params['patch.keyMode']]).toEqual([0, 1, 0]);
    expect(got.toneA.params['lfo1.wave']).toBe(0); // option 0 through its table
  });
});

describe('the single-patch file', () => {
  const upper: Record<number, number> = { [P.LFO1Rate]: 0.42, [P.VCO1Range]: 0.5 };
  const values: Record<number, number> = {
    ...upper,
    [P.LFO1Rate + kLowerToneOffset]: 0.07,
    [P.VCO2Range + kLowerToneOffset]: 1,
    [P.KeyMode]: 1,
    [P.Balance]: 0.25,
    [P.LFO2Rate + kLowerPatchOffset]: 0.61,
  };

  it('is one 254-byte DAT event with both tones and the patch twice', () => {
    const file = encodePatchAsMid(values, values, values);
    // MThd, length 6, format 0, one track, division 480; MTrk of 4 + 254 + 4 bytes.
    expect(Array.from(file.subarray(0, 22))).toEqual([
      0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0, 0x4d, 0x54, 0x72, 0x6b, 0, 0, 1, 6,
    ]);
    expect(Array.from(file.subarray(22, 26))).toEqual([0, 0xf0, 0x81, 0x7e]);
    const frame = file.subarray(26, 26 + 254);
    expect(Array.from(frame.subarray(0, 4))).toEqual([0x41, 0x42, 0, 0x20]);
    const data = Array.from(frame.subarray(4, 252));
    expect(frame[252]).toBe(rolandChecksum(data));
    expect(frame[253]).toBe(0xf7);
    expect(Array.from(file.subarray(280))).toEqual([0, 0xff, 0x2f, 0]);
    expect(file).toHaveLength(284);
    const firstPatch = data.slice(39, 62);
    const secondPatch = data.slice(101, 124);
    expect(secondPatch).toEqual(firstPatch);
    expect([firstPatch[0], firstPatch[2], firstPatch[3], firstPatch[13], firstPatch[22]]).toEqual([0, 25, 0, 1, 61]); // Dual is code 0
    expect([data[0], data[9], data[62], data[62 + 10]]).toEqual([42, 24, 7, 50]);
    expect(data.slice(124).every((b) => b === 0)).toBe(true);
  });

  it('imports back as two patches on tones 0 and 1', () => {
    const { patches } = importDump(encodePatchAsMid(values, values, values));
    expect(patches.map((p) => p.name)).toEqual(['11', '12']);
    expect(patches[1].document.patch.toneA.params['lfo1.rate']).toBe(0.42);
    expect(patches[1].document.patch.toneB.params['lfo1.rate']).toBe(0.07);
  });
});

describe('an outside reader', () => {
  let dir = '';
  beforeAll(() => {
    dir = mkdtempSync(join(tmpdir(), 'mv7-smf-'));
  });
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  // midicsv writes each SysEx as "track, time, System_exclusive, length, bytes…" in decimal.
  function sysexThroughMidicsv(file: Uint8Array): number[][] {
    const path = join(dir, 'dump.mid');
    writeFileSync(path, file);
    const csv = execFileSync('midicsv', [path], { encoding: 'utf8' });
    const rows = csv.split('\n').map((l) => l.split(',').map((c) => c.trim()));
    expect(rows.find((r) => r[2] === 'Header')!.slice(3)).toEqual(['0', '1', '480']);
    expect(rows.some((r) => r[2] === 'End_track')).toBe(true);
    expect(rows.some((r) => r[2] === 'Tempo')).toBe(false);
    return rows.filter((r) => r[2] === 'System_exclusive').map((r) => {
      const body = r.slice(4).map(Number);
      expect(body).toHaveLength(Number(r[3]));
      return body;
    });
  }

  it('reads back the same SysEx bytes from every file the page writes', () => {
    const rnd = seededRandom(99);
    const docs = Array.from({ length: 32 }, () => randomDocument(rnd));
    const bank = encodeBankAsMid(docs, docs[3]);
    const bankFrames = sysexThroughMidicsv(bank);
    expect(bankFrames).toHaveLength(16);
    const fromBank = importDump(Uint8Array.from(bankFrames.flatMap((f) => [0xf0, ...f])));
    expect(fromBank.patches).toHaveLength(64);
    expect(fromBank.patches[5].document).toEqual(importDump(bank).patches[5].document);

    const values = { [P.LFO1Rate]: 0.3, [P.Balance]: 0.9 };
    const single = sysexThroughMidicsv(encodePatchAsMid(values, values, values));
    expect(single).toHaveLength(1);
    expect(single[0]).toHaveLength(254);
    expect(single[0].slice(0, 4)).toEqual([0x41, 0x42, 0, 0x20]);
    expect(single[0][4]).toBe(30);
  });
});
