// The SYSEX section in Chromium against FakeHost: the workflows end to end (import, Bank Builder,
// receiving from the unit, sending a file), the dialogs from the keyboard and in Japanese, and
// the screenshots of the Bank Builder and a workflow dialog kept for a person to look at.
import { P } from '../../src/params/paramIds';
import { encodeBankAsMid } from '../../src/sysex/dumpEncode';
import { importDump } from '../../src/sysex/importDump';
import { buildPatchDocument, type PatchDocument } from '../../src/sysex/patchDocument';
import { readSmfSysex } from '../../src/sysex/smfReader';
import { keepScreenshot, openSession, type Session } from './browser';
import { loadDumps } from './fakeHost';
import { PresetActionHost } from './presetActionHost';
import { startView } from './viewSession';

const dumps = loadDumps();
let s: Session;

beforeEach(async () => {
  s = await openSession();
});
afterEach(async () => {
  await s?.close();
});

function doc(level: number): PatchDocument {
  const tone = { [P.VCFCutoff]: level, [P.LFO1Rate]: 1 - level, [P.RevSelect]: 0, [P.LFO1SyncOn]: 0, [P.LFO1SyncDiv]: 8 / 21 };
  return buildPatchDocument({ [P.Balance]: level, [P.KeyMode]: 1 / 3, [P.SplitPoint]: 39 / 87 }, tone, tone);
}

async function start(ph: PresetActionHost) {
  const host = await startView(s, dumps, { onAppMessage: ph.onAppMessage });
  ph.host = host;
  return host;
}

const menu = async (button: string, entry: string) => {
  await s.page.getByTestId(`sysex-${button}`).click();
  await s.page.getByRole('menuitem', { name: entry }).click();
};
const dialogText = () => s.page.getByRole('dialog').last().innerText();

describe('import from a file', () => {
  it('writes the decoded patches, refreshes the library and shows the summary', async () => {
    const docs = Array.from({ length: 32 }, (_, i) => doc(i / 40));
    const ph = new PresetActionHost(doc(0.5), { file: encodeBankAsMid(docs, doc(0.5)) });
    const host = await start(ph);
    await menu('import', 'From file…');
    await s.page.getByText('SysEx import complete').waitFor();
    await host.settled();
    expect(ph.operations()).toEqual(['importMksDump', 'bulkImportComplete', 'refreshLibrary']);
    const sent = ph.actions[1] as { sourceName: string; patches: Array<{ name: string; document: PatchDocument }> };
    expect(sent.sourceName).toBe('bank.mid');
    expect(sent.patches.map((p) => p.name)).toEqual(Array.from({ length: 64 }, (_, i) => `${(i >> 3) + 1}${(i % 8) + 1}`));
    for (const { document: d } of sent.patches) {
      expect([d.format, d.kind]).toEqual(['com.morva7.patch', 'patch']);
      for (const v of Object.values(d.patch.params)) expect(v >= 0 && v <= 1).toBe(true);
    }
    expect(Math.abs(sent.patches[9].document.patch.params['patch.balance'] - 9 / 40)).toBeLessThanOrEqual(0.01);
    expect(await dialogText()).toContain('Wrote 64 patches.\nFolder: /presets/MKS80');
    // The dialog closes from the keyboard.
    await s.page.keyboard.press('Enter');
    await s.page.getByRole('dialog').waitFor({ state: 'detached' });
  });
});

describe('Bank Builder', () => {
  const names = Array.from({ length: 14 }, (_, i) => `${i < 7 ? 'Pads' : 'Bass'}/Sound ${String(i + 1).padStart(2, '0')}.mvp`);

  function libraryHost(options = {}) {
    const ph = new PresetActionHost(doc(0.9), options);
    names.forEach((path, i) => ph.library.set(path, doc((i + 1) / 100)));
    return ph;
  }

  /** Chooses Sound 01 … for the first rows through the library's cascading menu (Pads, then Bass). */
  async function chooseRows(count: number) {
    for (let row = 0; row < count; row++) {
      const label = `${(row >> 3) + 1}${(row % 8) + 1}`;
      await s.page.locator(`[data-bank-row="${label}"] button`).first().click();
      await s.page.locator(`[data-testid="library-menu"] [data-folder="${row < 7 ? 'Pads' : 'Bass'}"]`).hover();
      await s.page.locator('[data-testid="library-menu"][data-level="1"]').getByRole('menuitem', { name: `Sound ${String(row + 1).padStart(2, '0')}`, exact: true }).click();
      await s.page.getByTestId('library-menu').first().waitFor({ state: 'detached' });
    }
  }

  it('asks for the documents in groups of 12 and writes a bank that re-imports to the chosen patches', async () => {
    const ph = libraryHost();
    const host = await start(ph);
    await menu('export', 'Create .mid with Bank Builder…');
    const builder = s.page.getByTestId('bank-builder');
    await builder.waitFor();
    // A row opens the library's tree: its folders, then Init; the folders' patches in their submenus.
    await s.page.locator('[data-bank-row="11"] button').first().click();
    const top = s.page.locator('[data-testid="library-menu"][data-level="0"]');
    await expect.poll(() => top.getByRole('menuitem').allInnerTexts()).toEqual(['Bass', 'Pads', 'Init']);
    await s.page.keyboard.press('Escape');
    await top.waitFor({ state: 'detached' });
    await chooseRows(14);
    // Row 12 back to Init with its reset button.
    await s.page.locator('[data-bank-row="24"]').getByRole('button', { name: 'Reset to Init' }).click();
    expect(await s.page.locator('[data-bank-row="24"]').innerText()).toContain('Init');
    expect(await s.page.locator('[data-bank-row="25"]').innerText()).toContain('41 Sound 13 (U)');
    expect(await s.page.locator('[data-bank-row="88"]').innerText()).toContain('Dummy');
    await builder.locator('.MuiDialogContent-root').evaluate((el) => el.scrollTo(0, 0));
    await keepScreenshot(s.page, 'sysex-bank-builder-en');
    await builder.getByRole('button', { name: 'Create .mid' }).click();
    await s.page.getByText('SysEx export complete').waitFor();
    await host.settled();
    const requests = ph.actions.filter((a) => a.operation === 'readPatchDocuments').map((a) => a.paths as string[]);
    expect(requests.map((p) => p.length)).toEqual([12, 2]);
    expect(requests.flat().sort()).toEqual([...names.filter((_, i) => i !== 11), 'builtin:init'].sort());
    const write = ph.actions.find((a) => a.operation === 'exportCurrentAsMid')!;
    expect(write.defaultName).toBe('MKS-80 Bank');
    const balances = importDump(Uint8Array.from(Buffer.from(String(write.data), 'base64'))).patches.map((p) => p.document.patch.params['patch.balance']);
    expect(balances.slice(0, 16)).toEqual([0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07, 0.08, 0.09, 0.1, 0.11, 0.9, 0.13, 0.14, 0.9, 0.9]);
    await builder.waitFor({ state: 'detached' });
  });

  it('Cancel during a build drops it: a late answer sends nothing (in Japanese)', async () => {
    const ph = libraryHost({ answerDocuments: false });
    const host = await start(ph);
    await s.page.getByRole('radio', { name: 'JA' }).first().click();
    await menu('export', 'バンクビルダーで.midを作成…');
    await chooseRows(1);
    const builder = s.page.getByTestId('bank-builder');
    await keepScreenshot(s.page, 'sysex-bank-builder-ja');
    await builder.getByRole('button', { name: '.mid を作成' }).click();
    await host.settled();
    const request = ph.actions.find((a) => a.operation === 'readPatchDocuments')!;
    expect(await builder.getByRole('button', { name: '.mid を作成' }).isDisabled()).toBe(true);
    await builder.getByRole('button', { name: 'キャンセル' }).click();
    await builder.waitFor({ state: 'detached' });
    await ph.result({ operation: 'readPatchDocuments', status: 'ok', documents: ph.documentsFor(request.paths) });
    await host.settled();
    expect(ph.operations().at(-1)).toBe('readPatchDocuments');
    expect(await s.page.getByRole('dialog').count()).toBe(0);
  });
});

describe('the MKS-80 in Japanese', () => {
  it('receives a dump, asks how to save it, and shows a time-out', async () => {
    const ph = new PresetActionHost(doc(0.5));
    const host = await start(ph);
    await s.page.getByRole('radio', { name: 'JA' }).first().click();
    await menu('import', '実機 MKS-80 から受信…');
    await s.page.getByText('MKS-80 からの受信中').waitFor();
    expect(await s.page.getByRole('progressbar').count()).toBe(1);
    await host.settled();
    await ph.result({ operation: 'mksBulkDumpAvailable', datMessages: 16 });
    await s.page.getByText('MKS-80 ダンプ受信完了').waitFor();
    expect(await s.page.getByText('MKS-80 からの受信中').count()).toBe(0);
    await keepScreenshot(s.page, 'sysex-dump-received-ja');
    await s.page.getByRole('button', { name: 'MIDI ファイル (.mid)' }).click();
    await s.page.getByText('MKS-80 バックアップ保存完了').waitFor();
    expect(await dialogText()).toContain('16 個の DAT メッセージを以下に保存しました:\n/home/user/MKS-80 backup.mid');
    await s.page.getByRole('button', { name: 'OK' }).click();

    await menu('import', '実機 MKS-80 から受信…');
    await host.settled();
    await ph.result({ operation: 'requestMksBulkDump', status: 'error', message: 'MKS-80 request Timed Out' });
    await s.page.getByText('MKS-80 ダンプエラー').waitFor();
    expect(await dialogText()).toContain('MKS-80 から 5 秒以内に応答がありませんでした。');
    expect(ph.actions.filter((a) => a.operation === 'mksBulkDumpFormatChoice')).toEqual([{ operation: 'mksBulkDumpFormatChoice', choice: 'mid' }]);
  });
});

describe('sending a file to the MKS-80', () => {
  it('continues from the keyboard, sends the frames, and Cancel stops the transfer', async () => {
    const ph = new PresetActionHost(doc(0.5), { file: encodeBankAsMid([], doc(0.4)) });
    const host = await start(ph);
    await menu('dump', 'Send a .mid file to MKS-80…');
    await s.page.getByText('Prepare MKS-80 for bulk load').waitFor();
    await s.page.keyboard.press('Enter');
    await s.page.getByText('Waiting for MKS-80 LOAD').waitFor();
    await host.settled();
    const start_ = ph.actions.find((a) => a.operation === 'dumpMidFileStart')!;
    expect(start_).toMatchObject({ datCount: 16, sourceName: 'bank.mid' });
    expect(Buffer.from(String(start_.data), 'base64')).toHaveLength(16 * 255);
    await s.page.getByRole('button', { name: 'Cancel' }).click();
    await host.settled();
    expect(ph.operations().slice(-1)).toEqual(['dumpMidFileCancel']);
    expect(await s.page.getByRole('dialog').count()).toBe(0);
  });

  it('a damaged file is refused with its frame and reason, and nothing is sent', async () => {
    const file = encodeBankAsMid([], doc(0.4));
    // One data byte of the fifth frame changed (the SMF's header and track header are 22 bytes,
    // each frame's event 1 + 1 + 2 + 254 bytes).
    const damaged = Uint8Array.from(file);
    damaged[22 + 4 * 258 + 4 + 50] = (damaged[22 + 4 * 258 + 4 + 50] + 1) % 100;
    const ph = new PresetActionHost(doc(0.5), { file: damaged });
    const host = await start(ph);
    await menu('dump', 'Send a .mid file to MKS-80…');
    await s.page.getByRole('button', { name: 'Continue' }).click();
    await s.page.getByText('Bulk load to MKS-80 failed').waitFor();
    await host.settled();
    expect(await dialogText()).toContain('The file was not sent: DAT 5: checksum mismatch (a data byte was changed).');
    expect(ph.operations()).not.toContain('dumpMidFileStart');
  });

  it('a file of fewer than 16 DATs asks first, naming the blocks, and goes out with the confirmation', async () => {
    const frames = readSmfSysex(encodeBankAsMid([], doc(0.4))).slice(0, 15);
    const fifteen = Uint8Array.from(frames.flatMap((m) => [0xf0, ...m]));
    const ph = new PresetActionHost(doc(0.5), { file: fifteen });
    const host = await start(ph);
    await menu('dump', 'Send a .mid file to MKS-80…');
    await s.page.getByRole('button', { name: 'Continue' }).click();
    await s.page.getByText('Restore only part of the MKS-80 memory?').waitFor();
    await host.settled();
    expect(await dialogText()).toContain('Sending it writes blocks 1–15 (patches and tones 11–84) and leaves block 16 (patches and tones 85–88) as they are on the MKS-80.');
    expect(ph.operations()).not.toContain('dumpMidFileStart');
    await s.page.getByRole('button', { name: 'Write blocks 1–15' }).click();
    await s.page.getByText('Waiting for MKS-80 LOAD').waitFor();
    await host.settled();
    const start_ = ph.actions.find((a) => a.operation === 'dumpMidFileStart')!;
    expect(start_).toMatchObject({ datCount: 15, confirmedPartialDats: 15 });
    expect(Buffer.from(String(start_.data), 'base64')).toHaveLength(15 * 255);
  });

  it('a completed transfer closes the waiting dialog and reports the count; an open menu works from the keyboard', async () => {
    const ph = new PresetActionHost(doc(0.5), { file: encodeBankAsMid([], doc(0.4)) });
    const host = await start(ph);
    // Keys outside menus and dialogs go to the host's shortcuts; an open menu takes them.
    await s.page.getByTestId('sysex-dump').click();
    await s.page.getByRole('menuitem', { name: 'Send current patch (APR)…' }).waitFor();
    await s.page.keyboard.press('ArrowDown');
    await s.page.keyboard.press('Enter');
    await s.page.getByRole('button', { name: 'Continue' }).click();
    await s.page.getByText('Waiting for MKS-80 LOAD').waitFor();
    await host.settled();
    await ph.result({ operation: 'dumpMidFileStart', status: 'ok', datMessages: 16 });
    await s.page.getByText('MKS-80 bulk load complete').waitFor();
    expect(await s.page.getByText('Waiting for MKS-80 LOAD').count()).toBe(0);
    expect(await dialogText()).toContain('Sent 16 DAT messages to MKS-80 successfully.');
  });
});
