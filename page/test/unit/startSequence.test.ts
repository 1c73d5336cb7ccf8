import { kMaxRequests, kPageFaces, startInitRequests, waitForFonts } from '../../src/boot/startSequence';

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

  it('loads every face the view draws with before the first render, not only what is in use', async () => {
    const pending = new Map<string, () => void>();
    const load = vi.fn((face: string) => new Promise<void>((resolve) => pending.set(face, resolve)));
    // `ready` settles at once, as it does while no text uses a face yet.
    const doc = { fonts: { load, ready: Promise.resolve() } } as unknown as Document;
    let done = false;
    void waitForFonts(doc).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(10);
    expect(load.mock.calls.map(([face]) => face)).toEqual(kPageFaces);
    expect(done).toBe(false);
    for (const face of kPageFaces.slice(0, -1)) pending.get(face)!();
    await vi.advanceTimersByTimeAsync(10);
    expect(done).toBe(false);
    pending.get(kPageFaces[kPageFaces.length - 1])!();
    await vi.advanceTimersByTimeAsync(0);
    expect(done).toBe(true);
    // A face that cannot load holds nothing back.
    const broken = { fonts: { load: () => Promise.reject(new Error('face')) } } as unknown as Document;
    await expect(waitForFonts(broken)).resolves.toBeUndefined();
  });
});
