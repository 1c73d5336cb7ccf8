// The SysEx messages of a Standard MIDI File, each as its bytes after F0, in the order the file
// plays them: the tracks its header promises merged by time, messages at the same time in track
// order (a format-2 file's tracks one after another). Chunks of another type than MTrk (a
// sequencer's own) are skipped and counted in `skipped`, as are channel messages. Bounded: a file that ends before its last
// promised track, a chunk or event that runs past its end, or a variable-length number of more
// than four bytes, throws, and the caller falls back to scanning the raw bytes. Nothing reads
// past the buffer. Strict reading (for sending a file to the unit) keeps real-time bytes and
// throws for a message left without its F7, where the lenient reading drops it. The native
// check (mkslink/MksDumpMidiFile.h) reads alike.

const ascii = (b: Uint8Array, at: number) => String.fromCharCode(...b.subarray(at, at + 4));
const stripRealtime = (b: Uint8Array) => b.filter((x) => x < 0xf8);
const endsInF7 = (b: Uint8Array) => b.length > 0 && b[b.length - 1] === 0xf7;

class Cursor {
  constructor(
    readonly bytes: Uint8Array,
    public pos: number,
    readonly end: number,
  ) {}
  byte(): number {
    if (this.pos >= this.end) throw new Error('Event past the end of its track');
    return this.bytes[this.pos++];
  }
  take(n: number): Uint8Array {
    if (n > this.end - this.pos) throw new Error('Event past the end of its track');
    const out = this.bytes.subarray(this.pos, this.pos + n);
    this.pos += n;
    return out;
  }
  varLen(): number {
    let value = 0;
    for (let i = 0; i < 4; i++) {
      const b = this.byte();
      value = value * 128 + (b & 0x7f);
      if (!(b & 0x80)) return value;
    }
    throw new Error('Variable-length number over 4 bytes');
  }
}

function u32(b: Uint8Array, at: number): number {
  if (at + 4 > b.length) throw new Error('Chunk length past the end of the file');
  return ((b[at] << 24) >>> 0) + (b[at + 1] << 16) + (b[at + 2] << 8) + b[at + 3];
}

function chunk(b: Uint8Array, at: number, type: string): { start: number; end: number } {
  if (at + 8 > b.length) throw new Error(`Expected ${type}, got "${ascii(b, at)}"`);
  const found = ascii(b, at);
  if (found !== type) throw new Error(`Expected ${type}, got "${found}"`);
  const length = u32(b, at + 4);
  const start = at + 8;
  if (length > b.length - start) throw new Error(`${type} length past the end of the file`);
  return { start, end: start + length };
}

// Data bytes of channel messages by their high nibble.
const channelDataBytes: Record<number, number> = { 0x8: 2, 0x9: 2, 0xa: 2, 0xb: 2, 0xe: 2, 0xc: 1, 0xd: 1 };
// System common messages that may appear as events: their data bytes.
const systemDataBytes: Record<number, number> = { 0xf1: 1, 0xf2: 2, 0xf3: 1 };

interface TimedMessage {
  /** Ticks from the track's start to the message's F0 event. */
  time: number;
  data: Uint8Array;
}

/** What a reading passed over. */
export interface SmfSkipped {
  chunks: number;
  channelMessages: number;
}

function readTrack(c: Cursor, out: TimedMessage[], strict: boolean, where: string, skipped: SmfSkipped): void {
  let running = 0;
  let open: number[] | null = null;
  let time = 0;
  let openTime = 0;
  const clean = strict ? (b: Uint8Array) => b : stripRealtime;
  const unfinished = () => {
    if (open && strict) throw new Error(`SysEx message ${out.length + 1}${where} has no F7: the file is cut or damaged`);
  };
  while (c.pos < c.end) {
    time += c.varLen();
    let status = c.byte();
    if (status < 0x80) {
      if (!running) throw new Error('Data byte without a status');
      status = running;
      c.pos -= 1;
    }
    if (status === 0xff) {
      running = 0;
      const type = c.byte();
      c.take(c.varLen());
      if (type === 0x2f) break; // end of track: nothing after it is read
    } else if (status === 0xf0) {
      running = 0;
      unfinished();
      const data = clean(c.take(c.varLen()));
      if (endsInF7(data)) out.push({ time, data });
      else {
        open = Array.from(data);
        openTime = time;
      }
    } else if (status === 0xf7) {
      running = 0;
      const data = clean(c.take(c.varLen()));
      if (open) {
        open.push(...data);
        if (endsInF7(data)) {
          out.push({ time: openTime, data: Uint8Array.from(open) });
          open = null;
        }
      } else if (data[0] === 0xf0) {
        const rest = data.subarray(1);
        if (endsInF7(rest)) out.push({ time, data: rest });
        else {
          open = Array.from(rest);
          openTime = time;
        }
      }
    } else if (status >= 0xf0) {
      running = 0;
      c.take(systemDataBytes[status] ?? 0);
    } else {
      running = status;
      c.take(channelDataBytes[status >> 4]);
      skipped.channelMessages++;
    }
  }
  unfinished();
}

export function readSmfSysex(
  bytes: Uint8Array,
  strict = false,
  skipped: SmfSkipped = { chunks: 0, channelMessages: 0 },
): Uint8Array[] {
  const header = chunk(bytes, 0, 'MThd');
  const headerLength = header.end - header.start;
  if (headerLength < 6) throw new Error(`MThd length too small: ${headerLength}`);
  const format = (bytes[header.start] << 8) | bytes[header.start + 1];
  const tracks = (bytes[header.start + 2] << 8) | bytes[header.start + 3];
  const messages: TimedMessage[] = [];
  let at = header.end;
  for (let t = 0; t < tracks; t++) {
    if (at >= bytes.length) throw new Error(`the file ends after ${t} of the ${tracks} tracks its header promises`);
    if (at + 8 <= bytes.length && ascii(bytes, at) !== 'MTrk') {
      // Another kind of chunk: skipped, and none of the promised tracks.
      const length = u32(bytes, at + 4);
      if (length > bytes.length - at - 8) throw new Error('Chunk length past the end of the file');
      at += 8 + length;
      skipped.chunks++;
      t--;
      continue;
    }
    const track = chunk(bytes, at, 'MTrk');
    const own: TimedMessage[] = [];
    readTrack(new Cursor(bytes, track.start, track.end), own, strict, tracks > 1 ? ` of track ${t + 1}` : '', skipped);
    // A format-2 file's tracks are separate sequences, played one after another.
    for (const m of own) messages.push(format === 2 ? { ...m, time: 0 } : m);
    at = track.end;
  }
  // Array sort is stable: messages at the same time keep track order, then their own.
  return messages.sort((a, b) => a.time - b.time).map((m) => m.data);
}
