// The page's start: asking the host for its initial state until the schema arrives, and the
// first render once the fonts are ready.

export const kFirstRequestMs = 1500;
export const kRequestIntervalMs = 500;
export const kMaxRequests = 40;
export const kFontWaitMs = 2500;
export const kVariantGraceMs = 2000;
/** Every face the view draws with (theme's fonts.ui and fonts.mono), loaded before the first render. */
export const kPageFaces = ['400 16px Jost', '600 16px Jost', '700 16px Jost', '400 16px "Red Hat Mono"'];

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

// Resolves when the page's faces are loaded (or, without FontFaceSet.load, the document's fonts
// are ready) or after kFontWaitMs, whichever comes first; a failure while waiting counts as ready.
export function waitForFonts(doc: Document, waitMs = kFontWaitMs): Promise<void> {
  return new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, waitMs);
    const done = () => {
      clearTimeout(timer);
      resolve();
    };
    try {
      // Each face the view draws with is asked for by name: `ready` alone settles at once while
      // no text uses a face yet, and the view was then laid out again as each face arrived.
      const fonts = (doc as Document & { fonts?: Partial<FontFaceSet> }).fonts;
      if (fonts?.load) {
        Promise.all(kPageFaces.map((face) => fonts.load!(face))).then(done, done);
      } else if (fonts?.ready) {
        fonts.ready.then(done, done);
      }
    } catch {
      done();
    }
  });
}
