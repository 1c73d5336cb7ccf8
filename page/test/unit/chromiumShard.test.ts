import { inShard, parseShard } from '../chromium/shard';

// CTest splits a long Chromium file into shares of its cases: a case in no share would never run.
describe('shares of a Chromium file', () => {
  it('put every case in exactly one share, whatever the count', () => {
    for (let count = 1; count <= 7; count++) {
      for (let place = 0; place < 40; place++) {
        const owners = Array.from({ length: count }, (_, k) => k + 1).filter((index) => inShard(place, { index, count }));
        expect(owners, `case ${place} of ${count} shares`).toHaveLength(1);
      }
    }
    expect(inShard(5, undefined)).toBe(true);
  });

  it('are named K/N; anything else stops the run instead of running nothing', () => {
    expect(parseShard('2/6')).toEqual({ index: 2, count: 6 });
    expect(parseShard(undefined)).toBeUndefined();
    expect(parseShard('')).toBeUndefined();
    for (const bad of ['0/3', '4/3', '1/0', '2', 'a/b', '1/2/3', ' 1/2', '1/2 ', '-1/2', '01/2']) expect(() => parseShard(bad), bad).toThrow(/K\/N/);
  });
});
