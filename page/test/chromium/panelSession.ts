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
export const kLanguages = ['en', 'ja'] as const;
export const table = kSizes.flatMap((size) => kLanguages.map((lang) => [size.name, lang, size] as const));

export const slotType = (slot: number) => 117 + 9 * slot;
/** Pitch Chorus (eight knobs, MOD DEPTH among them), Digital Chorus, Phaser, Arpeggiator, Reverb. */
export const kChain = [11, 3, 5, 12, 10];

/** Opens a session of its own (closed by the caller) and draws the panel in it. */
export async function startPanel(size: Size, lang: 'en' | 'ja'): Promise<{ s: Session; host: FakeHost }> {
  const s = await openSession(size.dpr ?? 1);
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
