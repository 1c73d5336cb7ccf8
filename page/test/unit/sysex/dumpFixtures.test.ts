// The dump files the native check's tests read too (test/fixtures/dumps, cases.json says what
// each gives): a file's DATs in the order it plays them, whatever its tracks; a file cut at a
// chunk boundary refused; a file of fewer than 16 DATs sent only after the user confirmed, in a
// dialog that names the blocks it writes and those it leaves, and with that confirmation.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { bytesToBase64, base64ToBytes } from '../../../src/bridge/codec';
import { MsgTag } from '../../../src/bridge/tags';
import { useDialogStore } from '../../../src/stores/dialogStore';
import { usePrefsStore, type Lang } from '../../../src/stores/prefsStore';
import { restoreFrames } from '../../../src/sysex/restoreFrames';
import { handleWorkflowResult } from '../../../src/sysex/workflowResults';
import { textIn } from '../../../src/texts/i18n';
import { setUpPage, type Harness } from '../stores/harness';

interface Case {
  file: string;
  blocks?: number[];
  refused?: string;
}

const dumps = join(__dirname, '../../fixtures/dumps');
const read = (name: string) => new Uint8Array(readFileSync(join(dumps, name)));
const cases = JSON.parse(readFileSync(join(dumps, 'cases.json'), 'utf8')) as Case[];
const reference = restoreFrames(read('in-order.syx')).frames.map((f) => Array.from(f));
const expected = (c: Case) => (c.blocks ?? []).map((b) => reference[b - 1]);

it('the reference file holds sixteen distinct blocks', () => {
  expect(reference).toHaveLength(16);
  expect(new Set(reference.map((f) => f.join())).size).toBe(16);
  expect(cases.length).toBeGreaterThanOrEqual(6);
});

describe.each(cases)('$file', (c) => {
  if (c.refused) {
    it('is refused, naming why', () => expect(() => restoreFrames(read(c.file))).toThrow(c.refused));
  } else {
    it('gives its blocks in the order the file plays them', () => {
      expect(restoreFrames(read(c.file)).frames.map((f) => Array.from(f))).toEqual(expected(c));
    });
  }
});

describe('sending the files', () => {
  let h: Harness;
  const actions = () => h.texts(MsgTag.PresetAction).map((t) => JSON.parse(t) as Record<string, unknown>);
  const dialog = () => useDialogStore.getState().options;
  const flush = () => new Promise((r) => setTimeout(r, 0));
  const press = async (text: string) => {
    useDialogStore.getState().handleClose(text);
    await flush();
  };
  const load = (file: string) =>
    expect(handleWorkflowResult({ operation: 'loadMksMidForDump', status: 'ok', data: bytesToBase64(read(file)) })).toBe(true);
  const sentFrames = (a: Record<string, unknown>) => {
    const b = Array.from(base64ToBytes(a.data as string));
    return Array.from({ length: b.length / 255 }, (_, i) => b.slice(i * 255, i * 255 + 255));
  };

  beforeEach(async () => {
    h = setUpPage();
    useDialogStore.getState().handleClose(undefined);
    await flush();
    h.clear();
  });

  describe.each(['en', 'ja'] as Lang[])('in %s', (lang) => {
    beforeEach(() => usePrefsStore.setState({ lang }));

    it.each(cases.filter((c) => c.blocks?.length === 16))('$file goes out whole, unasked', (c) => {
      load(c.file);
      const [start] = actions();
      expect(start).toMatchObject({ operation: 'dumpMidFileStart', datCount: 16 });
      expect(start).not.toHaveProperty('confirmedPartialDats');
      expect(sentFrames(start)).toEqual(expected(c));
      expect(dialog()?.title).toBe(textIn(lang, 'dumpMidFileWaitingTitle'));
    });

    it.each(cases.filter((c) => c.refused))('$file is refused and nothing is sent', (c) => {
      load(c.file);
      expect(actions()).toEqual([]);
      expect(dialog()?.title).toBe(textIn(lang, 'dumpMidFileErrorTitle'));
      expect(String(dialog()?.content)).toContain(c.refused);
    });

    const partial = cases.filter((c) => c.blocks && c.blocks.length < 16);
    it.each(partial)('$file asks first: Cancel sends nothing, the confirmation sends it with its count', async (c) => {
      const n = c.blocks!.length;
      const blocks = (a: number, b: number) => (a === b ? textIn(lang, 'dumpMidFileBlock', { a }) : textIn(lang, 'dumpMidFileBlocks', { a, b }));
      const written = blocks(1, n);
      const content = textIn(lang, 'dumpMidFilePartialContent', {
        n,
        written,
        writtenSets: `11–${n === 1 ? 14 : 84}`,
        kept: blocks(n + 1, 16),
        keptSets: `${n === 1 ? 15 : 85}–88`,
      });
      const write = textIn(lang, 'dumpMidFilePartialSend', { written });
      load(c.file);
      expect(actions()).toEqual([]);
      expect(dialog()).toMatchObject({ title: textIn(lang, 'dumpMidFilePartialTitle'), content });
      await press(textIn(lang, 'dialogCancel'));
      expect(actions()).toEqual([]);

      load(c.file);
      await press(write);
      const [start] = actions();
      expect(start).toMatchObject({ operation: 'dumpMidFileStart', datCount: n, confirmedPartialDats: n });
      expect(sentFrames(start)).toEqual(expected(c));
      expect(dialog()?.title).toBe(textIn(lang, 'dumpMidFileWaitingTitle'));
    });
  });

  it('the dialog names the blocks in words', () => {
    usePrefsStore.setState({ lang: 'en' });
    load('fifteen.syx');
    expect(dialog()?.content).toBe(
      'This file holds 15 of the 16 memory blocks of a whole backup.\n\nSending it writes blocks 1–15 (patches and tones 11–84) and leaves block 16 (patches and tones 85–88) as they are on the MKS-80.',
    );
    expect(dialog()?.primary?.text).toBe('Write blocks 1–15');
  });
});
