// DAT frames and the Standard MIDI File that carries them: format 0, one track, division 480,
// one F0 event per frame and the end of track. The file is for sending to the unit again, so it
// holds no tempo and no handshake messages.
import { kDat, kRoland } from './datAnalysis';

export const kDatDataBytes = 248;
const kFormatType = 0x20;

/** 41 42 unit 20, the data padded to 248 bytes, its checksum, F7 (the writer adds F0). */
export function datFrame(data: ArrayLike<number>, unit = 0): Uint8Array {
  if (data.length > kDatDataBytes) throw new Error(`DAT data too long: ${data.length} > ${kDatDataBytes}`);
  const frame = new Uint8Array(kDatDataBytes + 6);
  frame.set([kRoland, kDat, unit & 0x0f, kFormatType]);
  frame.set(Array.from(data), 4);
  let sum = 0;
  for (let i = 4; i < 4 + kDatDataBytes; i++) sum += frame[i];
  frame[4 + kDatDataBytes] = (128 - (sum % 128)) % 128;
  frame[frame.length - 1] = 0xf7;
  return frame;
}

function varLen(n: number): number[] {
  const out = [n & 0x7f];
  for (let v = n >>> 7; v > 0; v >>>= 7) out.unshift((v & 0x7f) | 0x80);
  return out;
}

const u32 = (n: number) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
const ascii = (s: string) => Array.from(s, (c) => c.charCodeAt(0));

export function writeSmf(frames: readonly Uint8Array[]): Uint8Array {
  const track: number[] = [];
  for (const f of frames) track.push(0, 0xf0, ...varLen(f.length), ...f);
  track.push(0, 0xff, 0x2f, 0);
  return Uint8Array.from([
    ...ascii('MThd'), ...u32(6), 0, 0, 0, 1, 480 >> 8, 480 & 255,
    ...ascii('MTrk'), ...u32(track.length), ...track,
  ]);
}
