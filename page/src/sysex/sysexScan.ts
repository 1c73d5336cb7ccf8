// SysEx messages found without a file structure: scanned out of raw bytes, or read from hex
// text with one message a line. Each message is its bytes after F0.

/** Every F0 … F7 run; a new F0 restarts, a run cut off by the end is dropped, real-time bytes go. */
export function scanRawSysex(bytes: Uint8Array): Uint8Array[] {
  const out: Uint8Array[] = [];
  let current: number[] | null = null;
  for (const b of bytes) {
    if (b === 0xf0) current = [];
    else if (current === null || b >= 0xf8) continue;
    else {
      current.push(b);
      if (b === 0xf7) {
        out.push(Uint8Array.from(current));
        current = null;
      }
    }
  }
  return out;
}

const hex2 = (b: number) => b.toString(16).toUpperCase().padStart(2, '0');

/** Hex text, one message a line; a trailing "ZZ" is allowed. Throws on the first bad line. */
export function parseHexText(text: string): Uint8Array[] {
  const out: Uint8Array[] = [];
  for (const raw of text.split('\n')) {
    const line = raw.trim().replace(/ZZ\s*$/i, '').trim();
    if (line === '') continue;
    if (!/^[0-9a-fA-F]+$/.test(line)) throw new Error(`Invalid hex line: "${line.slice(0, 32)}..."`);
    if (line.length % 2 !== 0) throw new Error(`Hex line has odd length: ${line.length}`);
    const bytes = new Uint8Array(line.length / 2);
    for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(line.slice(2 * i, 2 * i + 2), 16);
    if (bytes[0] !== 0xf0) throw new Error(`Expected F0 prefix, got 0x${hex2(bytes[0])}`);
    out.push(bytes.subarray(1));
  }
  return out;
}
