// The sizes and languages the whole-panel tests measure the instrument at, and the session each
// starts from: the view drawn at the size, expanded where asked, every effect slot filled.
import { openSession, type Session } from './browser';
import { loadDumps, type FakeHost } from './fakeHost';
import { startView } from './viewSession';

export const dumps = loadDumps();

export interface Size {
  name: string;
  width: number;
  height: number;
  expanded?: boolean;
  /** Device pixels per CSS pixel: 2 is interface scale 2 on a 1920 × 1200 screen. */
  dpr?: number;
  /** The screen's logical size, when larger than the window. */
  screen?: { width: number; height: number };
}

export const kSizes: Size[] = [
  { name: 'minimum', width: 910, height: 650 },
  { name: 'default', width: 1180, height: 760 },
  { name: 'expanded', width: 1180, height: 1000, expanded: true },
  { name: 'hidpi', width: 960, height: 600, dpr: 2 },
  // Wide windows, where the width alone would ask for scale 1.5 or 2: the height holds it back.
  { name: 'scale-2', width: 1540, height: 816 },
  { name: 'wide-default', width: 1540, height: 760 },
  { name: 'wide-1390', width: 1390, height: 800 },
  { name: 'expanded-tall', width: 1540, height: 1400, expanded: true },
];
/**
 * Windows below the editor's minimum, each measured collapsed and expanded in both languages: a
 * 1280 × 720 screen at interface scale 2 (640 × 360 logical), the minimum itself on a large screen
 * (expanded, the content keeps the expanded minimum height), and the work area of a 1920 × 1200
 * screen at scale 2. A screen too short for the expanded minimum never expands.
 */
export const kSmallSizes: Size[] = [
  { name: 'small-hidpi', width: 640, height: 360, dpr: 2 },
  { name: 'minimum', width: 910, height: 650, screen: { width: 1920, height: 1200 } },
  { name: 'hidpi-work-area', width: 960, height: 575, dpr: 2 },
];
export const kLanguages = ['en', 'ja'] as const;
export const table = kSizes.flatMap((size) => kLanguages.map((lang) => [size.name, lang, size] as const));

export const slotType = (slot: number) => 117 + 9 * slot;
/** Pitch Chorus (eight knobs, MOD DEPTH among them), Digital Chorus, Phaser, Arpeggiator, Reverb. */
export const kChain = [11, 3, 5, 12, 10];

/** Expands or collapses the tones as the native side's answer does, and waits for the layout. */
export async function setExpanded(s: Pick<Session, 'page'>, host: FakeHost, expanded: boolean): Promise<void> {
  await host.samfdText(201, JSON.stringify({ expandedTones: expanded }));
  await expect.poll(() => s.page.getByTestId('lower-area').count()).toBe(expanded ? 1 : 0);
  // The lower area fades in (to 0.4 in Whole key mode): measured once it is there.
  if (expanded)
    await expect
      .poll(() => s.page.getByTestId('lower-area').evaluate((e) => Number(getComputedStyle(e).opacity) > 0 && e.getAnimations().length === 0))
      .toBe(true);
  await host.settled();
  await s.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

/** Opens a session of its own (closed by the caller) and draws the panel in it. */
export async function startPanel(size: Size, lang: 'en' | 'ja'): Promise<{ s: Session; host: FakeHost }> {
  const s = await openSession(size.dpr ?? 1);
  // The browser's screen is always the window's size; a larger screen is the page's to see.
  if (size.screen)
    await s.page.addInitScript(({ width, height }) => {
      Object.defineProperty(Screen.prototype, 'width', { get: () => width });
      Object.defineProperty(Screen.prototype, 'height', { get: () => height });
    }, size.screen);
  const host = await startView(s, dumps, {}, { width: size.width, height: size.height });
  if (size.expanded) {
    await host.samfdText(201, JSON.stringify({ expandedTones: true }));
    await s.page.getByTestId('lower-area').waitFor();
  }
  await host.run(kChain.map((type, slot) => `SPVFD(${slotType(slot)}, ${(type / 15).toFixed(6)})`).join('; '));
  if (lang === 'ja') await s.page.getByRole('radio', { name: 'JA' }).first().click();
  await host.settled();
  await s.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  return { s, host };
}


/**
 * A test file's panel, one per case: `start` opens it (see startPanel), `page` is its page, and it
 * is closed after each case.
 */
export function panelPerCase(): { start: (size: Size, lang: 'en' | 'ja') => Promise<FakeHost>; page: () => Session['page'] } {
  let s: Session | undefined;
  afterEach(async () => {
    await s?.close();
    s = undefined;
  });
  return {
    start: async (size, lang) => {
      const started = await startPanel(size, lang);
      s = started.s;
      return started.host;
    },
    page: () => s!.page,
  };
}
