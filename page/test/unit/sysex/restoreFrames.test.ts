// A dump file made ready for sending to the unit: its own DAT messages unchanged, or refused
// whole with the frame and the reason when any part of it is damaged.
import { encodeBankAsMid } from '../../../src/sysex/dumpEncode';
import { restoreFrames } from '../../../src/sysex/restoreFrames';
import { datMessage, smf, sysexEvent } from './dumpBytes';

// Sixteen DATs of 248 bytes, each block with its own pattern, on unit 3.
const blocks = Array.from({ length: 16 }, (_, k) => Array.from({ length: 248 }, (_, i) => (i * 5 + k * 11) % 100));
const dats = blocks.map((b) => datMessage(b, 3));
const wsf = [0xf0, 0x41, 0x40, 3, 0x20, 0x4d, 0x4b, 0x53, 0x2d, 0x38, 0x30, 0x00, 0xf7];
const eof = [0xf0, 0x41, 0x45, 3, 0x20, 0xf7];
const raw = (messages: number[][]) => Uint8Array.from(messages.flat());
const withDat5 = (change: (m: number[]) => number[]) => dats.map((m, i) => (i === 4 ? change([...m]) : m));

describe('a good file', () => {
  it.each([
    ['raw SysEx', raw(dats)],
    ['a backup with its WSF and EOF, as a MIDI file', smf([...sysexEvent(wsf), ...dats.flatMap(sysexEvent), ...sysexEvent(eof), 0, 0xff, 0x2f, 0])],
  ])('%s: every DAT goes out byte for byte as stored', (_name, file) => {
    const { frames } = restoreFrames(file);
    expect(frames.map((f) => Array.from(f))).toEqual(dats);
  });

  it('a recording: messages for other devices and notes are left out and named, the DATs go out as stored', () => {
    const otherMaker = [0xf0, 0x43, 0x10, 0x4c, 0xf7];
    const universal = [0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7];
    const note = [0, 0x90, 60, 100, 0, 0x80, 60, 0];
    const file = smf([...sysexEvent(universal), ...note, ...dats.slice(0, 8).flatMap(sysexEvent), ...sysexEvent(otherMaker), ...dats.slice(8).flatMap(sysexEvent), 0, 0xff, 0x2f, 0]);
    const { frames, leftOut } = restoreFrames(file);
    expect(frames.map((f) => Array.from(f))).toEqual(dats);
    expect(leftOut).toEqual([
      'SysEx message 1: for another device (ID 0x7E, 6 bytes)',
      'SysEx message 10: for another device (ID 0x43, 5 bytes)',
      '2 channel message(s)',
    ]);
  });

  it('a bank the page wrote keeps its sixteen frames', () => {
    const { frames } = restoreFrames(encodeBankAsMid([], {}));
    expect(frames).toHaveLength(16);
  });

  it('a file without DAT messages gives no frames and the statistics for the diagnosis', () => {
    const { frames, stats } = restoreFrames(Uint8Array.from([0xf0, 0x43, 1, 0xf7]));
    expect(frames).toEqual([]);
    expect(stats.foreignManufacturerIds).toEqual(['43']);
  });
});

describe('a damaged file is refused whole', () => {
  const cut = raw(dats).subarray(0, 16 * 255 - 40);
  const shortLast = dats.map((m, i) => (i === 15 ? datMessage(blocks[15].slice(0, 124), 3) : m));
  const cases: Array<[string, Uint8Array, string]> = [
    ['one data byte changed in DAT 5', raw(withDat5((m) => ((m[100] = (m[100] + 1) % 128), m))), 'DAT 5: checksum mismatch (a data byte was changed)'],
    ['DAT 5 one byte short', raw(withDat5((m) => (m.splice(100, 1), m))), 'DAT 5: 254 bytes, not 255'],
    ['a last DAT of 124 data bytes (not a whole block)', raw(shortLast), 'DAT 16: 131 bytes, not 255'],
    ['a data byte with its eighth bit set', raw(withDat5((m) => ((m[9] = 0x81), m))), 'DAT 5: data byte 4 (0x81) has its eighth bit set'],
    ['DAT 5 without its F0', raw(withDat5((m) => m.slice(1))), 'byte 1020 (0x41) is outside any SysEx message'],
    ['DAT 5 without its F7', raw(withDat5((m) => m.slice(0, -1))), 'the SysEx message at byte 1020 has no F7 before the next F0 at byte 1274'],
    ['a file cut inside its last DAT', cut, 'the SysEx message at byte 3825 is cut off by the end of the file'],
    ['DAT 5 with its 41 42 spoiled', raw(withDat5((m) => ((m[1] = 0x00), m))), 'SysEx message 5 is not part of an MKS-80 dump'],
    ['a MIDI file whose last DAT has no F7', smf([...dats.slice(0, 15).flatMap(sysexEvent), ...sysexEvent(dats[15].slice(0, -1)), 0, 0xff, 0x2f, 0]), 'SysEx message 16 has no F7: the file is cut or damaged'],
    ['another Roland device\'s message among the DATs', raw([...dats.slice(0, 8), [0xf0, 0x41, 0x10, 0x42, 0x12, 0xf7], ...dats.slice(8)]), 'SysEx message 9 is not part of an MKS-80 dump'],
    ['a damaged DAT among another maker\'s messages', raw([[0xf0, 0x43, 0x10, 0xf7], ...withDat5((m) => ((m[100] = (m[100] + 1) % 128), m))]), 'DAT 5: checksum mismatch (a data byte was changed)'],
    ['seventeen DATs', raw([...dats, dats[0]]), '17 DAT messages, more than the unit\'s 16'],
  ];
  it.each(cases)('%s', (_name, file, reason) => {
    expect(() => restoreFrames(file)).toThrow(new Error(reason));
  });
});
