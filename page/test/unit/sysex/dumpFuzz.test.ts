// Seeded property runs over random and damaged dump files: the readers throw only their own
// errors, importing never throws, and every run ends (bounded in runs and time).
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import fc from 'fast-check';
import { encodeBankAsMid, encodePatchAsMid } from '../../../src/sysex/dumpEncode';
import { importDump } from '../../../src/sysex/importDump';
import { restoreFrames } from '../../../src/sysex/restoreFrames';
import { readSmfSysex } from '../../../src/sysex/smfReader';
import { parseHexText } from '../../../src/sysex/sysexScan';
import { fuzzParams } from '../fuzz';
import { aprPatch, datMessage, pgr, plainSet, varLen } from './dumpBytes';

const dumpFile = (name: string) => new Uint8Array(readFileSync(join(__dirname, '../../fixtures/dumps', name)));

const smfErrors = /^(Expected MThd, got ".*"|Expected MTrk, got ".*"|the file ends after \d+ of the \d+ tracks its header promises|MThd length too small: \d+|(MThd|MTrk) length past the end of the file|Chunk length past the end of the file|Event past the end of its track|Variable-length number over 4 bytes|Data byte without a status)$/s;
const hexErrors = /^(Invalid hex line: ".{0,32}\.\.\."|Hex line has odd length: \d+|Expected F0 prefix, got 0x[0-9A-F]{2})$/s;

const samples: Uint8Array[] = [
  encodeBankAsMid([], {}),
  encodePatchAsMid({}, {}, {}),
  Uint8Array.from([...datMessage([...plainSet(), ...plainSet(), ...plainSet(), ...plainSet()]), ...pgr(4), ...aprPatch(2).flat()]),
  new TextEncoder().encode(`F04142002000${'00'.repeat(61)}00F7 ZZ\nF0 43 ZZ\n`),
  dumpFile('tracks-tied.mid'),
  dumpFile('cut-after-dat1.syx'),
];

// A sample with bytes overwritten, inserted or cut.
const mutated = fc
  .tuple(fc.constantFrom(...samples), fc.array(fc.tuple(fc.nat(), fc.integer({ min: 0, max: 255 }), fc.constantFrom('set', 'insert', 'cut')), { maxLength: 12 }))
  .map(([sample, edits]) => {
    const b = Array.from(sample);
    for (const [at, value, how] of edits) {
      const i = b.length ? at % b.length : 0;
      if (how === 'set') b[i] = value;
      else if (how === 'insert') b.splice(i, 0, value);
      else b.splice(i, 1 + (value % 8));
    }
    return Uint8Array.from(b);
  });
const anyBytes = fc.oneof(mutated, fc.uint8Array({ maxLength: 600 }), fc.uint8Array({ maxLength: 40 }).map((t) => Uint8Array.from([0x4d, 0x54, 0x68, 0x64, ...t])));

const throwsOnly = (fn: () => unknown, allowed: RegExp) => {
  try {
    fn();
  } catch (err) {
    expect(err).toBeInstanceOf(Error);
    expect((err as Error).message).toMatch(allowed);
  }
};

describe('damaged dump files', () => {
  it('import and re-frame without throwing', () => {
    fc.assert(
      fc.property(anyBytes, (file) => {
        const { patches, stats } = importDump(file);
        expect(patches.length).toBeLessThanOrEqual(Math.max(64, stats.snapshotsTotal));
        // Sending: a whole, valid DAT for every frame taken, in the file's own bytes, or an Error.
        let frames: Uint8Array[] = [];
        try {
          frames = restoreFrames(file).frames;
        } catch (err) {
          expect(err).toBeInstanceOf(Error);
        }
        const text = Array.from(file).join(',');
        for (const f of frames) {
          expect(f).toHaveLength(255);
          expect(Array.from(f.subarray(0, 3))).toEqual([0xf0, 0x41, 0x42]);
          expect(f.subarray(5, 254).reduce((sum, b) => sum + b, 0) % 128).toBe(0);
          if (file[0] === 0xf0) expect(text.includes(Array.from(f).join(','))).toBe(true);
        }
      }),
      fuzzParams('importDump'),
    );
  });

  it('a file of several tracks is read in playing order: by time, ties in track order', () => {
    // Each message at a time (few distinct ones, so ties are common) on one of up to four tracks.
    const placements = fc.array(fc.tuple(fc.integer({ min: 0, max: 5 }), fc.integer({ min: 0, max: 3 })), { minLength: 1, maxLength: 16 });
    fc.assert(
      fc.property(placements, (placed) => {
        const tracks = 1 + Math.max(...placed.map(([, track]) => track));
        const events = placed.map(([slot, track], index) => ({ time: slot * 100, track, message: [0x41, 0x42, index, 0xf7] }));
        const inTime = [...events].sort((a, b) => a.time - b.time);
        const chunks = Array.from({ length: tracks }, (_, t) => {
          let now = 0;
          const body = inTime.filter((e) => e.track === t).flatMap((e) => {
            const delta = e.time - now;
            now = e.time;
            return [...varLen(delta), 0xf0, ...varLen(e.message.length), ...e.message];
          });
          return [0x4d, 0x54, 0x72, 0x6b, 0, 0, body.length >> 8, body.length & 255, ...body];
        });
        const file = Uint8Array.from([0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 1, 0, tracks, 0, 96, ...chunks.flat()]);
        const playing = [...inTime].sort((a, b) => a.time - b.time || a.track - b.track);
        expect(readSmfSysex(file, true).map((m) => m[2])).toEqual(playing.map((e) => e.message[2]));
      }),
      fuzzParams('readSmfSysexTracks'),
    );
  });

  it('the SMF reader throws only its own errors', () => {
    fc.assert(fc.property(anyBytes, (file) => throwsOnly(() => readSmfSysex(file), smfErrors)), fuzzParams('readSmfSysex'));
  });

  it('the hex reader throws only its own errors', () => {
    const hexText = fc.oneof(fc.string({ maxLength: 300 }), fc.array(fc.stringMatching(/^(F0)?[0-9A-Fa-f ]{0,40}( ?zz)?$/), { maxLength: 8 }).map((l) => l.join('\r\n')));
    fc.assert(fc.property(hexText, (text) => throwsOnly(() => parseHexText(text), hexErrors)), fuzzParams('parseHexText'));
  });
});
