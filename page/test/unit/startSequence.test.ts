import { kMaxRequests, startInitRequests, waitForFonts } from '../../src/boot/startSequence';

describe('initial-state requests', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('asks at 1.5, 2.0 and 2.5 s and stops when the schema arrives at 2.8 s', () => {
    let initialized = false;
    const times: number[] = [];
    startInitRequests(() => times.push(Date.now()), () => initialized);
    const t0 = Date.now();
    vi.advanceTimersByTime(2800);
    initialized = true;
    vi.advanceTimersByTime(30000);
    expect(times.map((t) => t - t0)).toEqual([1500, 2000, 2500]);
  });

  it('gives up after 40 requests with a console message', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const request = vi.fn();
    startInitRequests(request, () => false);
    vi.advanceTimersByTime(120000);
    expect(request).toHaveBeenCalledTimes(kMaxRequests);
    expect(warn).toHaveBeenCalledWith('[main] schema handshake gave up after retries; UI may stay uninitialized');
    warn.mockRestore();
  });

  it('waits for the fonts at most 2.5 s, and a failed font load counts as ready', async () => {
    const never = { fonts: { ready: new Promise(() => {}) } } as unknown as Document;
    let done = false;
    void waitForFonts(never).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(2499);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
    const failed = { fonts: { ready: Promise.reject(new Error('font')) } } as unknown as Document;
    await expect(waitForFonts(failed)).resolves.toBeUndefined();
  });
});
