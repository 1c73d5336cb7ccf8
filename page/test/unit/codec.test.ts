import {
  base64ToText,
  bytesToBase64,
  decodeParamRealValues,
  encodeParamRealValues,
  encodeResizePayload,
  textToBase64,
} from '../../src/bridge/codec';

describe('payload codec', () => {
  it('writes the resize request as two little-endian int32, rounded', () => {
    const bytes = encodeResizePayload(1180.4, 760.6);
    expect(Array.from(bytes)).toEqual([0x9c, 0x04, 0, 0, 0xf9, 0x02, 0, 0]);
  });

  it('round-trips non-ASCII text through UTF-8 and base64', () => {
    expect(textToBase64('Ä€')).toBe(bytesToBase64(new Uint8Array([0xc3, 0x84, 0xe2, 0x82, 0xac])));
    expect(base64ToText(textToBase64('Ä€'))).toBe('Ä€');
  });

  it('refuses a text payload that is not UTF-8', () => {
    expect(() => base64ToText(bytesToBase64(new Uint8Array([0xff, 0xfe])))).toThrow();
  });

  it.each([
    { size: 0, records: 0 },
    { size: 11, records: 0 },
    { size: 12, records: 1 },
    { size: 13, records: 1 },
    { size: 4536, records: 378 },
  ])('reads $records real-value records from $size bytes', ({ size, records }) => {
    const full = encodeParamRealValues(Array.from({ length: 378 }, (_, i) => ({ index: i, value: i * 0.5 - 3 })));
    const decoded = decodeParamRealValues(full.subarray(0, size));
    expect(decoded).toHaveLength(records);
    decoded.forEach((r, i) => expect(r).toEqual({ index: i, value: i * 0.5 - 3 }));
  });

  it('skips records whose index names no parameter', () => {
    const bytes = encodeParamRealValues([
      { index: -1, value: 1 },
      { index: 378, value: 2 },
      { index: 377, value: 3.25 },
    ]);
    expect(decodeParamRealValues(bytes)).toEqual([{ index: 377, value: 3.25 }]);
  });
});
