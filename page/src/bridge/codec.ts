// Pure conversions between payload bytes, base64 and text, and the binary payloads.

import { kNumParams } from './tags';

const utf8Encoder = new TextEncoder();
// fatal: a payload that is not UTF-8 is a parse failure, not a string of replacement marks.
const utf8Decoder = new TextDecoder('utf-8', { fatal: true });

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}

// Throws on text that is not base64.
export function base64ToBytes(base64: string): Uint8Array {
  const binary = atob(base64);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) out[i] = binary.charCodeAt(i);
  return out;
}

export const textToBytes = (text: string): Uint8Array => utf8Encoder.encode(text);
export const bytesToText = (bytes: Uint8Array): string => utf8Decoder.decode(bytes);
export const textToBase64 = (text: string): string => bytesToBase64(textToBytes(text));
export const base64ToText = (base64: string): string => bytesToText(base64ToBytes(base64));

// Width and height as little-endian int32, rounded to whole logical pixels.
export function encodeResizePayload(width: number, height: number): Uint8Array {
  const out = new Uint8Array(8);
  const view = new DataView(out.buffer);
  view.setInt32(0, Math.round(width), true);
  view.setInt32(4, Math.round(height), true);
  return out;
}

export interface RealValueRecord {
  index: number;
  value: number;
}

// ParamRealValue: 12-byte records of int32 index and float64 value, little-endian. A trailing
// partial record is ignored; records naming no parameter are skipped.
export function decodeParamRealValues(bytes: Uint8Array): RealValueRecord[] {
  const count = Math.floor(bytes.length / 12);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const out: RealValueRecord[] = [];
  for (let r = 0; r < count; ++r) {
    const index = view.getInt32(r * 12, true);
    if (index < 0 || index >= kNumParams) continue;
    out.push({ index, value: view.getFloat64(r * 12 + 4, true) });
  }
  return out;
}

// The inverse, for fixtures and the host fake.
export function encodeParamRealValues(records: readonly RealValueRecord[]): Uint8Array {
  const out = new Uint8Array(records.length * 12);
  const view = new DataView(out.buffer);
  records.forEach((r, i) => {
    view.setInt32(i * 12, r.index, true);
    view.setFloat64(i * 12 + 4, r.value, true);
  });
  return out;
}
