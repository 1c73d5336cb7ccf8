// Reading dump files: a memory image assembled by hand from the unit's published layout, the
// three file forms, the SMF reader's bounds, the diagnosis, and patch-dump (APR) files.
import { P, kLowerPatchOffset } from '../../../src/params/paramIds';
import { decodeDumpFile } from '../../../src/sysex/dumpFile';
import { diagnose } from '../../../src/sysex/diagnosis';
import { importDump } from '../../../src/sysex/importDump';
import { readSmfSysex } from '../../../src/sysex/smfReader';
import { parseHexText } from '../../../src/sysex/sysexScan';
import {
  aprPatch, bytes, datMessage, pgr, pgrOtherLayout, plainSet, set, smf, sysexEvent, toneApr, patchApr, varLen,
} from './dumpBytes';

const hex = (b: readonly number[]) => b.map((x) => x.toString(16).padStart(2, '0')).join('');
const text = (s: string) => new TextEncoder().encode(s);
const params = (doc: { patch: { params: Record<string, number> } }) => doc.patch.params;

// Set 0 of a memory image, byte by byte from the unit's layout (62 bytes: 39 tone, 23 patch).
function handSet(): number[] {
  return set(
    {
      0: 25, 1: 0, 6: 100, 9: 36, 10: 13, 14: 80, 15: 20, 23: 5, 26: 99,
      33: 0b0110, // LFO-1 Saw Up (2), PWM source LFO-1 (1)
      34: 0b0001, // PWM polarity NRM, cross-mod polarity INV, key follow VCO-2 (0)
      36: 0b0101, // VCF env ENV-1, polarity INV, ENV-1 dynamics on, ENV-2 dynamics off
      37: 0b0011, // VCO-1 Triangle, VCO-2 Square/Noise
      38: 0b0110, // sync 1→2, EG reset on
    },
    { 0: 0, 1: 48, 2: 75, 3: 0, 4: 3, 5: 1, 7: 4 << 1, 8: 40, 13: 1, 14: 0, 17: 0 },
  );
}

describe('a memory image assembled by hand', () => {
  it('decodes to the values its layout gives', () => {
    const second = plainSet(1, 0);
    const data = [...handSet(), ...second, ...plainSet(), ...plainSet()];
    expect(data).toHaveLength(248);
    const { patches, stats } = importDump(bytes(datMessage(data, 3)));
    expect(patches.map((p) => p.name)).toEqual(['11', '12', '13', '14']);
    expect(stats).toMatchObject({ rolandDatFrames: 1, acceptedDatFrames: 1, checksumMismatches: 0, datFormatTypes: [0x20], setsTotal: 4 });
    const doc = patches[0].document;
    const a = doc.patch.toneA.params;
    expect([a['lfo1.rate'], a['keyFollow.vco'], a['vcf.cutoff'], a['vcf.resonance'], a['env1.attack'], a['env1.release']]).toEqual([0.25, 1, 0.8, 0.2, 0.05, 0.99]);
    expect([a['vco1.range'], a['vco2.range']]).toEqual([0.75, 2 / 6]);
    expect([a['lfo1.wave'], a['pwm.source'], a['pwm.polarity'], a['xmod.polarity'], a['keyFollow.vcoTarget']]).toEqual([0.25, 0.5, 0, 1, 1]);
    expect([a['vcf.envSelect'], a['vcf.envPolarity'], a['env1.dynamics'], a['env2.dynamics']]).toEqual([0, 1, 0, 1]);
    expect([a['vco1.wave'], a['vco2.wave'], a['sync.mode'], a['eg.reset']]).toEqual([0, 1, 0.5, 0]);
    const p = params(doc);
    expect([p['patch.keyMode'], p['patch.splitPoint'], p['patch.balance']]).toEqual([1, 27 / 87, 0.75]);
    expect([p['patch.assignMode'], p['patch.holdMode'], p['patch.octaveShift'], p['patch.unisonDetune']]).toEqual([0.75, 0.5, 1, 0.4]);
    // The upper tone is set 0's, the lower set 1's; set 1's patch swaps them.
    expect(doc.patch.toneB.params['lfo1.rate']).toBe(0.5);
    expect(patches[1].document.patch.toneA.params['lfo1.rate']).toBe(0.5);
    expect(patches[1].document.patch.toneB.params['lfo1.rate']).toBe(0.25);
  });

  it('names patches by set position, skipping empty and invalid sets, with tone numbers clamped', () => {
    const bad = plainSet();
    bad[9] = 60;
    bad[10] = 70;
    bad[39 + 2] = 101;
    const twoBad = plainSet(63, 63);
    twoBad[9] = 60;
    twoBad[10] = 70;
    const data = [...plainSet(), ...new Array(62).fill(0), ...bad, ...twoBad];
    const { patches, stats } = importDump(bytes(datMessage(data)));
    expect(patches.map((p) => p.name)).toEqual(['11', '14']);
    expect(stats).toMatchObject({ setsTotal: 4, setsEmpty: 1, setsInvalid: 1 });
    // Tone 63 of a four-set memory is its last tone, whose clamped ranges read as the top options.
    expect(patches[1].document.patch.toneA.params['vco1.range']).toBe(1);
    expect(patches[1].document.patch.toneA.params['vco2.range']).toBe(1);
  });

  it('keeps frames with wrong checksums and counts them', () => {
    const data = [...plainSet(), ...plainSet(), ...plainSet(), ...plainSet()];
    const file = bytes(datMessage(data, 0, 0x11), datMessage(data, 0, 0x22));
    const { patches, stats } = importDump(file);
    expect(patches).toHaveLength(8);
    expect(stats.checksumMismatches).toBe(2);
  });
});

describe('file forms', () => {
  const frame = datMessage([...plainSet(), ...plainSet(), ...plainSet(), ...plainSet()], 5);

  it('reads hex text with CR LF lines and trailing ZZ, and finds the unit', () => {
    const file = text(`\r\n${hex(frame)}zz  \r\n${hex(frame).toUpperCase()} ZZ\r\n`);
    const { dat } = decodeDumpFile(file);
    expect(dat.map((d) => d.unit)).toEqual([5, 5]);
  });

  it.each([
    ['F0 41 42', 'Invalid hex line: "F0 41 42..."'],
    ['F0414', 'Hex line has odd length: 5'],
    ['4142F7', 'Expected F0 prefix, got 0x41'],
  ])('hex line %s is refused', (line, message) => expect(() => parseHexText(line)).toThrow(message));

  it('reads SMF SysEx split over F7 continuations, under running status and around real-time bytes', () => {
    const body = frame.slice(1);
    const events = [
      0, 0x90, 60, 100, 0, 61, 100, // a note on, then one under running status
      0, 0xff, 0x03, 2, 65, 66, // a meta event
      0, 0xf0, 10, ...body.slice(0, 9), 0xf8, // open: no F7 yet, a clock byte dropped
      0, 0x80, 60, 0, // a channel message between the parts
      0, 0xf7, ...varLen(body.length - 9), ...body.slice(9), // continuation closes it
      0, 0xf7, ...varLen(frame.length), ...frame, // an F7 event that carries a whole F0 message
      0, 0xff, 0x2f, 0,
    ];
    const messages = readSmfSysex(smf(events, [0, 0]));
    expect(messages.map((m) => Array.from(m))).toEqual([body, body]);
  });

  it.each([
    ['another kind of file', text('RIFF\u0000\u0000\u0000\u0004WAVE'), 'Expected MThd, got "RIFF"'],
    ['a short header', Uint8Array.from([...text('MThd'), 0, 0, 0, 4, 0, 0, 0, 1]), 'MThd length too small: 4'],
    ['a chunk of another type in place of the track', Uint8Array.from([...smf([]).subarray(0, 14), ...text('MTrx'), 0, 0, 0, 0]), 'the file ends after 0 of the 1 tracks'],
    ['a chunk of another type past the end', Uint8Array.from([...smf([]).subarray(0, 14), ...text('XSEQ'), 0, 0, 0, 9, 1]), 'Chunk length past the end of the file'],
    ['a track length past the end', Uint8Array.from([...smf([]).subarray(0, 14), ...text('MTrk'), 0, 0, 1, 0, 0]), 'past the end'],
    ['a variable-length number of five bytes', smf([0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 1, 1]), 'over 4 bytes'],
    ['an event past its track', smf([0, 0xf0, 100, 1, 2, 3]), 'past the end of its track'],
    ['a data byte with no status', smf([0, 0x40, 0x40]), 'without a status'],
  ])('refuses %s', (_name, file, message) => expect(() => readSmfSysex(file)).toThrow(message));

  it('falls back to the raw scan when the SMF is broken', () => {
    const broken = Uint8Array.from([...smf(sysexEvent(frame)).subarray(0, 18), 0x7f, 0xff, 0xff, 0xff, ...frame]);
    expect(() => readSmfSysex(broken)).toThrow();
    expect(decodeDumpFile(broken).dat).toHaveLength(1);
  });

  it('drops a raw message cut off by a new F0 or by the end', () => {
    const file = bytes([0xf0, 0x41, 0x42, 0x00], frame, frame.slice(0, 100));
    const { dat, stats } = decodeDumpFile(file);
    expect(dat).toHaveLength(1);
    expect(stats.sysexMessages).toBe(1);
  });

  it('refuses DAT frames whose data is not whole sets', () => {
    const { dat, stats } = decodeDumpFile(bytes(datMessage(new Array(61).fill(0)), [0xf0, 0x41, 0x42, 0xf7]));
    expect(dat).toEqual([]);
    expect(stats).toMatchObject({ rolandDatFrames: 2, rejectedBadLength: 2 });
    expect(diagnose(stats).key).toBe('sysexImportDatUnusable');
  });
});

describe('diagnosis', () => {
  it.each([
    ['nothing', new Uint8Array([1, 2, 3]), 'sysexImportNoDat', undefined],
    ['IPR only', bytes([0xf0, 0x41, 0x36, 0, 0x20, 0x20, 1, 14, 50, 0xf7], [0xf0, 0x41, 0x36, 0, 0x20, 0x30, 1, 2, 5, 0xf7]), 'sysexImportIprOnly', undefined],
    ['other Roland messages', bytes([0xf0, 0x41, 0x36, 0, 0xf7], [0xf0, 0x41, 0x40, 0, 0x20, 0xf7]), 'sysexImportNoDatInSysex', undefined],
    ['another maker', bytes([0xf0, 0x43, 0x10, 0xf7], [0xf0, 0x00, 0x20, 0x29, 1, 0xf7], [0xf0, 0x43, 0x11, 0xf7]), 'sysexImportForeignManufacturer', { ids: '43, 00 20 29' }],
    ['universal messages only', bytes([0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7]), 'sysexImportForeignManufacturer', { ids: '7E' }],
    ['a half patch dump', bytes(pgr(3), aprPatch(1)[0]), 'sysexImportAprUnusable', undefined],
  ])('%s', (_name, file, key, vars) => {
    const { patches, stats } = importDump(file);
    expect(patches).toEqual([]);
    expect(diagnose(stats)).toEqual(vars ? { key, vars } : { key });
  });
});

describe('patch-dump files', () => {
  it('PGRs of both layouts name their programs', () => {
    const file = bytes(pgr(9), ...aprPatch(1), pgrOtherLayout(63), ...aprPatch(2));
    const { patches, stats } = importDump(file);
    expect(patches.map((p) => p.name)).toEqual(['22', '88']);
    expect(stats).toMatchObject({ pgrMessages: 2, aprMessages: 8, snapshotsTotal: 2, snapshotsIncomplete: 0 });
  });

  it('the same program twice imports once; unnamed snapshots are numbered; a repeated name is counted', () => {
    const file = bytes(pgr(0), ...aprPatch(1), pgr(0), ...aprPatch(1), ...aprPatch(2), ...aprPatch(3), pgr(0), ...aprPatch(4));
    const { patches, stats } = importDump(file);
    expect(patches.map((p) => p.name)).toEqual(['11', 'patch-2', 'patch-3', '11 (2)']);
    expect(stats.snapshotsDuplicate).toBe(1);
  });

  it('converts the records into the memory layout', () => {
    const tone = new Array(48).fill(0);
    Object.assign(tone, { 0: 10, 3: 20, 15: 60, 19: 100, 2: 2, 7: 1, 47: 77 });
    const patch = new Array(15).fill(0);
    Object.assign(patch, { 0: 2, 1: 70, 2: 40, 5: 4, 7: 1, 4: 3, 13: 1, 14: 90 });
    const file = bytes(pgr(5), toneApr(1, tone), toneApr(2, tone), patchApr(1, patch), patchApr(2, patch));
    const [{ document: d }] = importDump(file).patches;
    const a = d.patch.toneA.params;
    expect([a['lfo1.rate'], a['vcoMod.lfoAmount'], a['env2.keyFollow'], a['vco1.range'], a['vco2.range']]).toEqual([0.1, 0.2, 0.77, 0.5, 1]);
    expect([a['lfo1.wave'], a['pwm.source']]).toEqual([0.25, 0.5]);
    const p = d.patch.params;
    expect([p['patch.keyMode'], p['patch.splitPoint'], p['patch.balance'], p['patch.assignMode'], p['patch.octaveShift'], p['patch.lfo2Mode'], p['patch.lfo2Rate']]).toEqual([1 / 3, 49 / 87, 0.4, 1, 0.75, 0, 0.9]);
    expect(p['patch.lower.assignMode']).toBe(1);
  });

  it('skips a snapshot whose tone and patch are invalid', () => {
    const [tu, tl, pu, pl] = aprPatch(1);
    const badPatch = pu.slice();
    badPatch[7 + 1] = 120; // split point
    badPatch[7 + 2] = 120; // balance
    badPatch[7 + 6] = 120; // unison detune
    const { patches, stats } = importDump(bytes(tu, tl, badPatch, pl));
    expect(patches).toEqual([]);
    expect(stats.snapshotsInvalid).toBe(1);
  });
});

it('a document carries the lower block under its lower keys', () => {
  const data = [...plainSet(), ...plainSet(), ...plainSet(), ...plainSet()];
  data[39 + 14 + 8] = 33;
  const [first] = importDump(bytes(datMessage(data))).patches;
  expect(first.document.patch.params['patch.lower.lfo2Rate']).toBe(0.33);
  expect(P.LFO2Rate + kLowerPatchOffset).toBe(179);
});
