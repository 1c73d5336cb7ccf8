// The six SysEx workflows against a recording host: what each step sends, which dialog each
// result opens (in both languages), and that a workflow closes only its own dialog.
import { act, render } from '@testing-library/react';
import type { ReactElement } from 'react';
import { bytesToBase64, base64ToBytes } from '../../../src/bridge/codec';
import { MsgTag } from '../../../src/bridge/tags';
import { P, kLowerToneOffset } from '../../../src/params/paramIds';
import { useDialogStore } from '../../../src/stores/dialogStore';
import { useParamStore } from '../../../src/stores/paramStore';
import { usePrefsStore, type Lang } from '../../../src/stores/prefsStore';
import { useBankBuilder, resetBankBuilder } from '../../../src/sysex/bankBuilderStore';
import { encodeBankAsMid } from '../../../src/sysex/dumpEncode';
import { importDump } from '../../../src/sysex/importDump';
import { readSmfSysex } from '../../../src/sysex/smfReader';
import { buildPatchDocument } from '../../../src/sysex/patchDocument';
import { handleWorkflowResult } from '../../../src/sysex/workflowResults';
import { dumpCurrentPatch, exportCurrentPatch, importFromFile, importFromMks, sendMidFile } from '../../../src/sysex/workflows';
import { textIn } from '../../../src/texts/i18n';
import type { UiTextKey } from '../../../src/texts/uiTexts';
import { setUpPage, type Harness } from '../stores/harness';

let h: Harness;
const actions = () => h.texts(MsgTag.PresetAction).map((t) => JSON.parse(t) as Record<string, unknown>);
const operations = () => actions().map((a) => a.operation);
const dialog = () => useDialogStore.getState().options;
const flush = () => new Promise((r) => setTimeout(r, 0));
const press = async (text: string) => {
  useDialogStore.getState().handleClose(text);
  await flush();
};
const result = (r: Record<string, unknown>) => expect(handleWorkflowResult(r)).toBe(true);

function doc(level: number) {
  const perf = { [P.Balance]: level, [P.KeyMode]: 1 };
  const tone = { [P.VCFCutoff]: level, [P.RevSelect]: 0, [P.LFO1SyncOn]: 0, [P.LFO1SyncDiv]: 8 / 21 };
  return buildPatchDocument(perf, tone, tone);
}

beforeEach(async () => {
  h = setUpPage();
  usePrefsStore.setState({ lang: 'en' });
  useDialogStore.getState().handleClose(undefined);
  await flush(); // what an earlier test's dialog sends on closing
  resetBankBuilder();
  h.clear();
});

describe('import from a file', () => {
  it('sends the decoded patches, then refreshes the library and shows the summary', async () => {
    importFromFile();
    expect(actions()).toEqual([{ operation: 'importMksDump' }]);
    const docs = [doc(0.1), doc(0.2)];
    result({ operation: 'importMksDump', status: 'ok', data: bytesToBase64(encodeBankAsMid(docs, doc(0.5))), patchFolderPath: '/p/MKS80' });
    const [, sent] = actions();
    expect(sent).toMatchObject({ operation: 'bulkImportComplete', patchFolderPath: '/p/MKS80', sourceName: 'MKS80' });
    const patches = sent.patches as Array<{ name: string; document: Record<string, any> }>;
    expect(patches).toHaveLength(64);
    // What a patch reader checks, and values it can apply; gathered, so that a loaded machine runs
    // a few assertions, not thousands.
    const faults: string[] = [];
    for (const { name, document: d } of patches) {
      if (d.format !== 'com.morva7.patch' || d.kind !== 'patch' || d.formatVersion !== 1) faults.push(`${name}: ${d.format} ${d.kind} ${d.formatVersion}`);
      for (const [where, params] of [['patch', d.patch.params], ['toneA', d.patch.toneA.params], ['toneB', d.patch.toneB.params]] as const) {
        for (const [key, v] of Object.entries(params)) if (!(typeof v === 'number' && v >= 0 && v <= 1)) faults.push(`${name}: ${where}.${key} = ${String(v)}`);
      }
      if (Object.keys(d.patch.params).length !== 78) faults.push(`${name}: ${Object.keys(d.patch.params).length} patch values`);
      if (Object.keys(d.patch.toneA.params).length !== 51) faults.push(`${name}: ${Object.keys(d.patch.toneA.params).length} tone values`);
    }
    expect(faults).toEqual([]);
    expect(patches[1].document.patch.params['patch.balance']).toBe(0.2);
    h.clear();
    result({ operation: 'bulkImportComplete', status: 'ok', patchesWritten: 64, patchDir: '/p/MKS80' });
    expect(operations()).toEqual(['refreshLibrary']);
    expect(dialog()).toMatchObject({ title: 'SysEx import complete', content: 'Wrote 64 patches.\nFolder: /p/MKS80' });
  });

  // [case, result fields, the key of the text shown]
  const refused: Array<[string, Record<string, unknown>, UiTextKey]> = [
    ['data without a folder', { data: bytesToBase64(new Uint8Array([0xf0, 0xf7])) }, 'sysexImportPayloadEmpty'],
    ['a folder without data', { patchFolderPath: '/p' }, 'sysexImportPayloadEmpty'],
    ['a file of IPR messages', { data: bytesToBase64(new Uint8Array([0xf0, 0x41, 0x36, 0, 0x20, 0x20, 1, 3, 4, 0xf7])), patchFolderPath: '/p' }, 'sysexImportIprOnly'],
    ['a file without SysEx', { data: bytesToBase64(new Uint8Array([1, 2, 3])), patchFolderPath: '/p' }, 'sysexImportNoDat'],
    ['a patch dump cut short', { data: bytesToBase64(new Uint8Array([0xf0, 0x41, 0x34, 0, 0x20, 0x30, 0, 1, 0, 0xf7])), patchFolderPath: '/p' }, 'sysexImportAprUnusable'],
    ['DAT frames of no whole set', { data: bytesToBase64(new Uint8Array([0xf0, 0x41, 0x42, 0, 0x20, 1, 2, 3, 0, 0xf7])), patchFolderPath: '/p' }, 'sysexImportDatUnusable'],
    ['only other Roland messages', { data: bytesToBase64(new Uint8Array([0xf0, 0x41, 0x40, 0, 0xf7])), patchFolderPath: '/p' }, 'sysexImportNoDatInSysex'],
  ];
  describe.each(['en', 'ja'] as Lang[])('in %s', (lang) => {
    it.each(refused)('%s shows its text and sends nothing', (_name, fields, key) => {
      usePrefsStore.setState({ lang });
      result({ operation: 'importMksDump', status: 'ok', ...fields });
      expect(actions()).toEqual([]);
      expect(dialog()).toMatchObject({ title: textIn(lang, 'sysexImportErrorTitle'), content: textIn(lang, key) });
    });

    it('another maker\'s file names its ids; undecodable data shows the decoder\'s text', () => {
      usePrefsStore.setState({ lang });
      result({ operation: 'importMksDump', status: 'ok', data: bytesToBase64(new Uint8Array([0xf0, 0x43, 1, 0xf7])), patchFolderPath: '/p' });
      expect(dialog()?.content).toBe(textIn(lang, 'sysexImportForeignManufacturer', { ids: '43' }));
      result({ operation: 'importMksDump', status: 'ok', data: '***', patchFolderPath: '/p' });
      expect(String(dialog()?.content)).toMatch(new RegExp(`^${textIn(lang, 'sysexImportDecodeFailed', { err: 'X' }).replace('X', '.+')}$`));
      expect(actions()).toEqual([]);
    });
  });
});

// Every error result, with and without a message, in both languages: [operation, title, fallback].
const errorCases: Array<[string, UiTextKey, UiTextKey]> = [
  ['importMksDump', 'sysexImportErrorTitle', 'sysexImportFailedFallback'],
  ['bulkImportComplete', 'sysexImportErrorTitle', 'sysexImportWriteFailed'],
  ['exportCurrentAsMid', 'sysexExportErrorTitle', 'sysexExportFailedFallback'],
  ['dumpCurrentToMidi', 'sysexDumpErrorTitle', 'sysexDumpErrorContent'],
  ['requestMksBulkDump', 'mksBulkDumpErrorTitle', 'mksBulkDumpFailedFallback'],
  ['mksBulkDumpFormatChoice', 'mksBulkDumpErrorTitle', 'mksBulkDumpFailedFallback'],
  ['loadMksMidForDump', 'dumpMidFileErrorTitle', 'dumpMidFileFailedFallback'],
  ['dumpMidFileStart', 'dumpMidFileErrorTitle', 'dumpMidFileFailedFallback'],
];

describe.each(['en', 'ja'] as Lang[])('error results in %s', (lang) => {
  it.each(errorCases)('%s', (operation, title, fallback) => {
    usePrefsStore.setState({ lang });
    result({ operation, status: 'error' });
    expect(dialog()).toMatchObject({ title: textIn(lang, title), content: textIn(lang, fallback) });
    result({ operation, status: 'error', message: 'Disk full' });
    expect(dialog()).toMatchObject({ title: textIn(lang, title), content: 'Disk full' });
    expect(actions()).toEqual([]);
  });
});

it('cancelled results and other callers\' results', () => {
  for (const [operation] of errorCases) result({ operation, status: 'cancelled' });
  expect(dialog()).toBeNull();
  expect(handleWorkflowResult({ operation: 'loadPatch', status: 'ok' })).toBe(false);
  expect(handleWorkflowResult({ status: 'ok' })).toBe(false);
});

describe('import from the MKS-80', () => {
  it('a time-out in any letter case shows the time-out text and closes the waiting dialog', () => {
    importFromMks();
    expect(operations()).toEqual(['requestMksBulkDump']);
    expect(dialog()?.title).toBe('Waiting for MKS-80');
    result({ operation: 'requestMksBulkDump', status: 'error', message: 'Request TIMED OUT after 5 s' });
    expect(dialog()).toMatchObject({ title: 'MKS-80 bulk dump error', content: textIn('en', 'mksBulkDumpTimeoutMessage') });
  });

  it.each([
    ['Patch files (.mvp)', 'patchTone'],
    ['MIDI File (.mid)', 'mid'],
    ['Cancel', 'cancel'],
    [undefined, 'cancel'],
  ])('the received dump asks how to save; %s sends %s', async (button, choice) => {
    importFromMks();
    result({ operation: 'mksBulkDumpAvailable', datMessages: 16 });
    expect(dialog()).toMatchObject({ title: 'MKS-80 bulk dump received', content: 'Received 16 DAT messages from MKS-80. Choose how to save:' });
    await press(button as string);
    expect(actions().at(-1)).toEqual({ operation: 'mksBulkDumpFormatChoice', choice });
    result({ operation: 'mksBulkDumpFormatChoice', status: 'ok', datMessages: 16, filePath: '/b.mid' });
    expect(dialog()?.content).toBe('Saved 16 DAT messages to:\n/b.mid');
  });
});

describe('export and dump of the current patch', () => {
  it('sends the current values as one frame under the patch name', () => {
    useParamStore.getState().setManyFromHost(new Map([[P.LFO1Rate, 0.33], [P.LFO1Rate + kLowerToneOffset, 0.66], [P.Balance, 0.2]]));
    exportCurrentPatch();
    const [sent] = actions();
    expect(sent).toMatchObject({ operation: 'exportCurrentAsMid', defaultName: 'Init' });
    const [, second] = importDump(base64ToBytes(sent.data as string)).patches;
    expect([second.document.patch.toneA.params['lfo1.rate'], second.document.patch.toneB.params['lfo1.rate'], second.document.patch.params['patch.balance']]).toEqual([0.33, 0.66, 0.2]);
    result({ operation: 'exportCurrentAsMid', status: 'ok', filePath: '/x/Init.mid' });
    expect(dialog()).toMatchObject({ title: 'SysEx export complete', content: 'Wrote to /x/Init.mid.' });
  });

  it('dumping sends its action; an ok result shows nothing', () => {
    dumpCurrentPatch();
    result({ operation: 'dumpCurrentToMidi', status: 'ok', sysexMessages: 5 });
    expect(operations()).toEqual(['dumpCurrentToMidi']);
    expect(dialog()).toBeNull();
  });
});

describe('sending a dump file', () => {
  const fileB64 = () => bytesToBase64(encodeBankAsMid([], doc(0.3)));

  it('prepares, loads, sends the frames and cancels from the waiting dialog', async () => {
    void sendMidFile();
    expect(dialog()?.title).toBe('Prepare MKS-80 for bulk load');
    await press('Continue');
    expect(operations()).toEqual(['loadMksMidForDump']);
    result({ operation: 'loadMksMidForDump', status: 'ok', data: fileB64(), filePath: '/b.mid' });
    const start = actions()[1];
    expect(start).toMatchObject({ operation: 'dumpMidFileStart', datCount: 16, sourceName: 'MKS-80 dump' });
    const sent = base64ToBytes(start.data as string);
    expect(sent).toHaveLength(16 * 255);
    expect(Array.from(sent.subarray(0, 5))).toEqual([0xf0, 0x41, 0x42, 0, 0x20]);
    expect(dialog()?.title).toBe('Waiting for MKS-80 LOAD');
    // It says it waits for the unit's request until the request came, then that the file goes out.
    const body = render(dialog()?.content as ReactElement);
    expect(body.container.textContent).toContain('waiting for MKS-80 to send an RQF');
    act(() => result({ operation: 'dumpMidFileSending', status: 'ok', datMessages: 16 }));
    expect(body.container.textContent).toContain('The MKS-80 asked for the file (LOAD + EXECUTE): sending 16 DAT messages');
    expect(body.container.textContent).not.toContain('RQF');
    expect(dialog()?.title).toBe('Sending the file to the MKS-80');
    body.unmount();
    await press('Cancel');
    expect(operations().at(-1)).toBe('dumpMidFileCancel');
    result({ operation: 'dumpMidFileStart', status: 'cancelled', datMessages: 0 });
    expect(dialog()).toBeNull();
  });

  it('Cancel in the prepare dialog sends nothing; a file without DAT data shows the diagnosis', async () => {
    void sendMidFile();
    await press('Cancel');
    expect(actions()).toEqual([]);
    result({ operation: 'loadMksMidForDump', status: 'ok', data: bytesToBase64(new Uint8Array([1, 2])) });
    expect(dialog()).toMatchObject({ title: 'Bulk load to MKS-80 failed', content: 'No MKS-80 DAT messages found in file.' });
    result({ operation: 'loadMksMidForDump', status: 'ok' });
    expect(dialog()?.content).toBe('Failed to receive import payload from host.');
    expect(actions()).toEqual([]);
  });

  it('the end of the transfer closes only its own waiting dialog; a dialog that replaces it cancels the transfer', async () => {
    result({ operation: 'loadMksMidForDump', status: 'ok', data: fileB64() });
    const other = useDialogStore.getState().showDialog({ title: 'Something else' });
    await flush();
    expect(operations()).toEqual(['dumpMidFileStart', 'dumpMidFileCancel']);
    result({ operation: 'dumpMidFileStart', status: 'cancelled' });
    expect(dialog()?.title).toBe('Something else');
    result({ operation: 'loadMksMidForDump', status: 'ok', data: fileB64() });
    result({ operation: 'dumpMidFileStart', status: 'ok', datMessages: 16 });
    expect(dialog()?.title).toBe('MKS-80 bulk load complete');
    await flush();
    expect(operations()).toEqual(['dumpMidFileStart', 'dumpMidFileCancel', 'dumpMidFileStart']);
    await other;
  });

  it('sends the file\'s own frames, byte for byte', () => {
    const file = encodeBankAsMid([doc(0.7)], doc(0.3));
    result({ operation: 'loadMksMidForDump', status: 'ok', data: bytesToBase64(file) });
    const sent = base64ToBytes(actions()[0].data as string);
    const frames = readSmfSysex(file).map((m) => [0xf0, ...m]);
    expect(Array.from(sent)).toEqual(frames.flat());
  });

  // One changed data byte in DAT 5; DAT 5 one byte short; data that is not whole 248-byte blocks.
  const damaged = (): Array<[string, Uint8Array, string]> => {
    const frames = readSmfSysex(encodeBankAsMid([], doc(0.3))).map((m) => [0xf0, ...m]);
    const changed = frames.map((f, i) => (i === 4 ? f.map((b, j) => (j === 40 ? (b + 1) % 100 : b)) : f));
    const short = frames.map((f, i) => (i === 4 ? [...f.slice(0, 40), ...f.slice(41)] : f));
    const partial = [...frames.slice(0, 15), [...frames[15].slice(0, 5 + 124), 0, 0xf7]];
    return [
      ['a changed byte', Uint8Array.from(changed.flat()), 'DAT 5: checksum mismatch (a data byte was changed)'],
      ['a short frame', Uint8Array.from(short.flat()), 'DAT 5: 254 bytes, not 255'],
      ['a partial block', Uint8Array.from(partial.flat()), 'DAT 16: 131 bytes, not 255'],
    ];
  };
  describe.each(['en', 'ja'] as Lang[])('in %s', (lang) => {
    it.each(damaged())('a file with %s is refused with its reason and nothing is sent', (_name, file, reason) => {
      usePrefsStore.setState({ lang });
      result({ operation: 'loadMksMidForDump', status: 'ok', data: bytesToBase64(file) });
      expect(actions()).toEqual([]);
      expect(dialog()).toMatchObject({ title: textIn(lang, 'dumpMidFileErrorTitle'), content: textIn(lang, 'dumpMidFileDamaged', { err: reason }) });
    });
  });
});

describe('Bank Builder', () => {
  const paths = Array.from({ length: 20 }, (_, i) => `A/p${i}.mvp`);

  function chooseRows() {
    const b = useBankBuilder.getState();
    b.openBuilder();
    paths.forEach((path, i) => b.choose(i, { name: `p${i}`, path }));
    b.choose(25, { name: 'p0', path: paths[0] });
  }

  it('asks for the distinct paths and Init in groups of 12 and writes the chosen documents', () => {
    chooseRows();
    expect(operations()).toEqual(['refreshLibrary']);
    useBankBuilder.getState().create();
    const requests = actions().slice(1);
    expect(requests.map((r) => (r.paths as string[]).length)).toEqual([12, 9]);
    expect(requests.flatMap((r) => r.paths as string[])).toEqual([...paths, 'builtin:init']);
    expect(useBankBuilder.getState().building).toBe(true);
    const docOf = (p: string) => doc((paths.indexOf(p) + 1) / 100);
    result({ operation: 'readPatchDocuments', status: 'ok', documents: (requests[1].paths as string[]).map((path) => ({ path, document: path === 'builtin:init' ? doc(0.9) : docOf(path) })) });
    expect(operations().at(-1)).toBe('readPatchDocuments');
    // One document is missing: its row is Init.
    result({ operation: 'readPatchDocuments', status: 'ok', documents: (requests[0].paths as string[]).map((path, i) => ({ path, document: i === 3 ? null : docOf(path) })) });
    const write = actions().at(-1)!;
    expect(write).toMatchObject({ operation: 'exportCurrentAsMid', defaultName: 'MKS-80 Bank' });
    expect(useBankBuilder.getState()).toMatchObject({ open: false, building: false });
    const back = importDump(base64ToBytes(write.data as string)).patches.map((p) => p.document.patch.params['patch.balance']);
    expect(back.slice(0, 5)).toEqual([0.01, 0.02, 0.03, 0.9, 0.05]);
    expect([back[19], back[20], back[25], back[31], back[63]]).toEqual([0.2, 0.9, 0.01, 0.9, 0.9]);
  });

  it('with nothing chosen asks for Init alone; a missing Init stops the build', () => {
    useBankBuilder.getState().openBuilder();
    useBankBuilder.getState().create();
    expect(actions().at(-1)).toEqual({ operation: 'readPatchDocuments', paths: ['builtin:init'] });
    result({ operation: 'readPatchDocuments', status: 'ok', documents: [{ path: 'builtin:init', document: null }] });
    expect(dialog()).toMatchObject({ title: textIn('en', 'bankBuilderTitle'), content: 'Init patch could not be loaded. Cannot build the bank.' });
    expect(useBankBuilder.getState()).toMatchObject({ open: true, building: false });
    expect(operations().at(-1)).toBe('readPatchDocuments');
  });

  it('Cancel during a build drops it: late answers send nothing', () => {
    chooseRows();
    useBankBuilder.getState().create();
    useBankBuilder.getState().cancel();
    const sent = actions().length;
    for (const path of [...paths, 'builtin:init']) result({ operation: 'readPatchDocuments', status: 'ok', documents: [{ path, document: doc(0.4) }] });
    expect(actions()).toHaveLength(sent);
    expect(useBankBuilder.getState()).toMatchObject({ open: false, building: false });
  });
});
