// A dump file made ready for sending to the unit: its own DAT messages, unchanged. The unit
// writes each DAT into the next memory block and takes an EOF as a complete load, so a damaged
// file is refused whole before anything is sent: a frame left out would shift every later block,
// a repaired checksum would hide a changed byte, and padding would overwrite blocks the file
// never held. Reading is strict where importing is lenient: every SysEx message must be whole
// (F0 … F7), every DAT exactly 255 bytes with seven-bit data and a matching checksum, and the
// only other Roland messages allowed are the handshake's own (a backup's WSF and EOF). A
// sequencer's recording may hold more: messages for other devices (another maker's SysEx, a
// universal one, channel messages) and chunks of its own are left out and named in `leftOut`.
import { decodeDumpFile } from './dumpFile';
import type { DumpStats } from './dumpStats';
import { findRoland, kDat, kRoland } from './datAnalysis';
import { readSmfSysex, type SmfSkipped } from './smfReader';
import { parseHexText } from './sysexScan';

export const kDatMessageBytes = 255;
export const kMaxRestoreDats = 16;
const kFormatType = 0x20;
// Handshake messages a dump file may carry besides its DATs: WSF and RQF (13 bytes), and
// ACK, EOF, ERR, RJC (6 bytes).
const kFileHeaderOps = [0x40, 0x41];
const kShortOps = [0x43, 0x45, 0x4e, 0x4f];

export interface RestoreFrames {
  /** The file's DAT messages, each F0 … F7 as stored. Empty when the file holds none. */
  frames: Uint8Array[];
  /** For the diagnosis when there are no frames. */
  stats: DumpStats;
  /** What was left out as no message for the unit, one line each (for the log). */
  leftOut: string[];
}

const hex2 = (b: number) => b.toString(16).toUpperCase().padStart(2, '0');
const startsWithMThd = (b: Uint8Array) => b.length >= 4 && b[0] === 0x4d && b[1] === 0x54 && b[2] === 0x68 && b[3] === 0x64;

/** Raw SysEx, strictly: every byte inside a whole F0 … F7 message. Each message with its F0. */
function scanStrict(bytes: Uint8Array): Uint8Array[] {
  const out: Uint8Array[] = [];
  let start = -1;
  for (let i = 0; i < bytes.length; i++) {
    const b = bytes[i];
    if (start < 0) {
      if (b !== 0xf0) throw new Error(`byte ${i} (0x${hex2(b)}) is outside any SysEx message`);
      start = i;
    } else if (b === 0xf0) {
      throw new Error(`the SysEx message at byte ${start} has no F7 before the next F0 at byte ${i}`);
    } else if (b === 0xf7) {
      out.push(bytes.subarray(start, i + 1));
      start = -1;
    }
  }
  if (start >= 0) throw new Error(`the SysEx message at byte ${start} is cut off by the end of the file`);
  return out;
}

function messages(bytes: Uint8Array, skipped: SmfSkipped): Uint8Array[] {
  const withF0 = (m: Uint8Array) => Uint8Array.from([0xf0, ...m]);
  if (startsWithMThd(bytes)) return readSmfSysex(bytes, true, skipped).map(withF0);
  if (bytes.length > 0 && bytes[0] === 0xf0) return scanStrict(bytes);
  const text = new TextDecoder('utf-8', { fatal: false }).decode(bytes);
  const lines = parseHexText(text).map(withF0);
  lines.forEach((m, i) => {
    if (m[m.length - 1] !== 0xf7) throw new Error(`hex line ${i + 1} does not end with F7`);
  });
  return lines;
}

/** Why a DAT message (F0 … F7) cannot go to the unit, or null. */
function datFault(m: Uint8Array): string | null {
  if (m.length !== kDatMessageBytes) return `${m.length} bytes, not ${kDatMessageBytes}`;
  if (m[1] !== kRoland || m[2] !== kDat) return 'it does not start F0 41 42';
  if (m[3] > 0x0f) return `unit byte 0x${hex2(m[3])}`;
  if (m[4] !== kFormatType) return `format type 0x${hex2(m[4])}, not 0x20`;
  let sum = 0;
  for (let i = 5; i < kDatMessageBytes - 1; i++) {
    if (m[i] >= 0x80) return `data byte ${i - 5} (0x${hex2(m[i])}) has its eighth bit set`;
    if (i < kDatMessageBytes - 2) sum += m[i];
  }
  if ((sum + m[kDatMessageBytes - 2]) % 128 !== 0) return 'checksum mismatch (a data byte was changed)';
  return null;
}

function isHandshake(m: Uint8Array): boolean {
  if (m[1] !== kRoland || m[m.length - 1] !== 0xf7) return false;
  return (m.length === 13 && kFileHeaderOps.includes(m[2])) || (m.length === 6 && kShortOps.includes(m[2]));
}

/**
 * The file's DAT messages for sending, unchanged; throws an Error naming the frame and the reason
 * when any part of the file is damaged. A file without DAT messages gives no frames.
 */
export function restoreFrames(bytes: Uint8Array): RestoreFrames {
  // A file in which even the lenient reader finds no DAT is no dump: the diagnosis says what it is.
  const { stats } = decodeDumpFile(bytes);
  if (stats.rolandDatFrames === 0) return { frames: [], stats, leftOut: [] };
  const frames: Uint8Array[] = [];
  const skipped: SmfSkipped = { chunks: 0, channelMessages: 0 };
  const leftOut: string[] = [];
  let other = 0;
  messages(bytes, skipped).forEach((m, i) => {
    // A DAT is recognised as the lenient reader does (41 42 near the start), so a damaged head
    // is reported as a damaged DAT rather than passed over.
    if (findRoland(m.subarray(1), [kDat]) >= 0) {
      const fault = datFault(m);
      if (fault) throw new Error(`DAT ${frames.length + 1}: ${fault}`);
      frames.push(m);
    } else if (m.length !== kDatMessageBytes && (m.length < 3 || m[1] !== kRoland)) {
      // Another maker's or a universal message; one of a DAT's length is a DAT with a damaged head.
      leftOut.push(`SysEx message ${i + 1}: for another device (ID 0x${hex2(m.length < 3 ? 0 : m[1])}, ${m.length} bytes)`);
    } else if (!isHandshake(m) && other === 0) {
      other = i + 1;
    }
  });
  if (other > 0) throw new Error(`SysEx message ${other} is not part of an MKS-80 dump`);
  if (skipped.chunks > 0) leftOut.push(`${skipped.chunks} chunk(s) of the MIDI file that are not tracks`);
  if (skipped.channelMessages > 0) leftOut.push(`${skipped.channelMessages} channel message(s)`);
  if (frames.length > kMaxRestoreDats) throw new Error(`${frames.length} DAT messages, more than the unit's ${kMaxRestoreDats}`);
  return { frames, stats, leftOut };
}
