// The page's start: asking the host for its initial state until the schema arrives, and the
// first render once the fonts are ready.

export const kFirstRequestMs = 1500;
export const kRequestIntervalMs = 500;
export const kMaxRequests = 40;
export const kFontWaitMs = 2500;
export const kVariantGraceMs = 2000;

// Sends `request` 1.5 s after the call and every 0.5 s after that while `isInitialized` is
// false; stops for good once it is true or after kMaxRequests. Returns a cancel function.
export function startInitRequests(request: () => void, isInitialized: () => boolean): () => void {
  let sent = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const tick = () => {
    timer = undefined;
    if (isInitialized()) return;
    if (sent >= kMaxRequests) {
      console.warn('[main] schema handshake gave up after retries; UI may stay uninitialized');
      return;
    }
    request();
    sent += 1;
    timer = setTimeout(tick, kRequestIntervalMs);
  };
  timer = setTimeout(tick, kFirstRequestMs);
  return () => {
    if (timer !== undefined) clearTimeout(timer);
  };
}

// Resolves when the document's fonts are ready or after kFontWaitMs, whichever comes first;
// a failure while waiting counts as ready.
export function waitForFonts(doc: Document, waitMs = kFontWaitMs): Promise<void> {
  return new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, waitMs);
    const done = () => {
      clearTimeout(timer);
      resolve();
    };
    try {
      const ready = (doc as Document & { fonts?: { ready?: Promise<unknown> } }).fonts?.ready;
      if (ready) ready.then(done, done);
    } catch {
      done();
    }
  });
}
