import fc from 'fast-check';
import { P, toneIndexInPart } from '../../../src/params/paramIds';
import { applyPresetLibrary, resetLibrary } from '../../../src/library/libraryStore';
import { chooseTone, copyToneFromOther, loadPatch, savePatch, stepTone } from '../../../src/library/presetActions';
import { handlePresetActionResult, readResultValues } from '../../../src/library/presetResults';
import { useDialogStore } from '../../../src/stores/dialogStore';
import { useParamStore } from '../../../src/stores/paramStore';
import { isPatchDirty, usePresetViewStore } from '../../../src/stores/presetViewStore';
import { usePrefsStore } from '../../../src/stores/prefsStore';
import { MsgTag } from '../../../src/bridge/tags';
import * as workflows from '../../../src/sysex/workflowResults';
import { fuzzParams } from '../fuzz';
import { setUpPage, type Harness } from '../stores/harness';

const kLowerCutoff = toneIndexInPart(P.VCFCutoff, 'lower');
let page: Harness;
const view = () => usePresetViewStore.getState();
const values = () => useParamStore.getState().values;
const actions = () => page.texts(MsgTag.PresetAction).map((t) => JSON.parse(t));
const dirty = () => isPatchDirty(view(), values());
const loaded = (path: string, extra: Record<string, unknown> = {}) => ({
  operation: 'loadPatch', status: 'ok',
  fileRef: { name: path.replace(/\.mvp$/, ''), path },
  upperTone: { isEmbedded: true, name: 'x', path: `embedded:${path}#upper` },
  lowerTone: { isEmbedded: true, name: 'x', path: `embedded:${path}#lower` },
  ...extra,
});

beforeEach(() => {
  page = setUpPage();
  resetLibrary();
  useDialogStore.getState().handleClose();
  applyPresetLibrary({ presetRoot: '/p', patches: [{ name: 'A', path: 'A.mvp' }, { name: 'B', path: 'B.mvp', isWhole: true }, { name: 'C', path: 'Dir/C.mvp' }] });
});
afterEach(() => vi.restoreAllMocks());

describe('results of loads and saves', () => {
  it('a load applies the values in one update, then takes the patch, its tones and the snapshots', () => {
    loadPatch('A.mvp');
    expect(view().isLoadingPreset).toBe(true);
    let updates = 0;
    const off = useParamStore.subscribe(() => ++updates);
    handlePresetActionResult(loaded('A.mvp', { values: { [P.VCFCutoff]: 0.25, '3.5': 1, x: 1, '999': 1, [P.VCFResonance]: 'high' } }));
    off();
    expect(updates).toBe(1);
    expect(values()[P.VCFCutoff]).toBe(0.25);
    expect(view()).toMatchObject({ isLoadingPreset: false, patch: { name: 'A', path: 'A.mvp' }, upperTone: { path: 'embedded:A.mvp#upper' } });
    expect(view().loadedUpperToneParams[String(P.VCFCutoff)]).toBe(0.25);
    expect(dirty()).toBe(false);
  });

  it.each([
    { name: 'with its message', message: 'Invalid patch path', shown: 'Invalid patch path', lang: 'en' as const },
    { name: 'without one, in English', message: undefined, shown: 'Preset operation failed.', lang: 'en' as const },
    { name: 'without one, in Japanese', message: '', shown: 'プリセット操作に失敗しました。', lang: 'ja' as const },
  ])('an error $name keeps name, snapshots and the dirty mark', ({ message, shown, lang }) => {
    usePrefsStore.getState().setLang(lang);
    handlePresetActionResult(loaded('A.mvp'));
    useParamStore.getState().setFromUI(P.VCFCutoff, 0.9);
    const before = { patch: view().patch, snaps: view().loadedPerfParams, upper: view().loadedUpperToneParams };
    expect(dirty()).toBe(true);
    loadPatch('Dir/C.mvp');
    expect(dirty()).toBe(false);
    handlePresetActionResult({ operation: 'loadPatch', status: 'error', ...(message === undefined ? {} : { message }) });
    expect(view()).toMatchObject({ isLoadingPreset: false, patch: before.patch, loadedPerfParams: before.snaps, loadedUpperToneParams: before.upper });
    expect(dirty()).toBe(true);
    const dialog = useDialogStore.getState().options!;
    expect(dialog.content).toBe(shown);
    expect(dialog.title).toBe(lang === 'ja' ? 'プリセットエラー' : 'Preset error');
  });

  it('a cancelled save only ends the loading; a saved one takes its reference and snapshots', () => {
    view().setLoadingPreset(true);
    handlePresetActionResult({ operation: 'savePatch', status: 'cancelled' });
    expect(view()).toMatchObject({ isLoadingPreset: false, patch: { name: 'Init', path: null } });
    expect(useDialogStore.getState().isOpen).toBe(false);
    useParamStore.getState().setFromUI(P.VCFCutoff, 0.7);
    handlePresetActionResult({ operation: 'savePatch', status: 'ok', fileRef: { name: 'Mine', path: 'Mine.mvp' } });
    expect(view().patch).toEqual({ name: 'Mine', path: 'Mine.mvp' });
    expect(dirty()).toBe(false);
  });

  it('a tone load marks the slot it names', () => {
    handlePresetActionResult({ operation: 'loadTone', status: 'ok', slot: 'lower', fileRef: { name: 'C', path: 'embedded:Dir/C.mvp#upper' }, values: { [kLowerCutoff]: 0.125 } });
    expect(view().lowerTone).toEqual({ name: 'C', path: 'embedded:Dir/C.mvp#upper' });
    expect(view().loadedLowerToneParams[String(P.VCFCutoff)]).toBe(0.125);
    expect(view().upperTone.path).toBeNull();
  });

  it('leaves a result the workflows take to them, and refuses one that is not an object', () => {
    vi.spyOn(workflows, 'handleWorkflowResult').mockReturnValue(true);
    view().setLoadingPreset(true);
    handlePresetActionResult({ operation: 'importMksDump', status: 'error', message: 'x' });
    expect(view().isLoadingPreset).toBe(true);
    expect(() => handlePresetActionResult('text')).toThrow(TypeError);
  });

  it('never applies anything but finite values at known indices', () => {
    fc.assert(
      fc.property(fc.dictionary(fc.string(), fc.oneof(fc.double(), fc.string(), fc.constant(null))), (raw) => {
        for (const [i, v] of readResultValues(raw)) {
          expect(Number.isInteger(i) && i >= 0 && i < 378 && Number.isFinite(v)).toBe(true);
        }
      }),
      fuzzParams('preset result values'),
    );
  });
});

describe('preset actions', () => {
  it('save sends the current name; a tone chosen sets the flag, cursor and badge before it is sent', () => {
    savePatch();
    chooseTone('lower', { name: 'C', path: 'Dir/C.mvp' }, 'lower');
    expect(actions()).toEqual([
      { operation: 'savePatch', defaultName: 'Init' },
      { operation: 'loadTone', slot: 'lower', path: 'Dir/C.mvp', source: 'lower' },
    ]);
    // Dir/C comes first (folders first): its lower tone is the second item.
    expect(view()).toMatchObject({ isLoadingPreset: true, toneNavCursorLower: 1, toneBadgeLower: { name: 'C', source: 'lower' } });
  });

  it('steps from a tone outside the list to the first, and from a loaded patch to the tone after its own', () => {
    stepTone('upper', 1);
    handlePresetActionResult(loaded('A.mvp'));
    stepTone('lower', 1);
    stepTone('lower', -1);
    const tones = actions().map((a) => `${a.path}:${a.source}`);
    // Display order: C upper, C lower, A upper, A lower, B upper (Whole), Init upper, Init lower.
    expect(tones).toEqual(['Dir/C.mvp:upper', 'B.mvp:upper', 'A.mvp:lower']);
  });

  it('the copy from the other part takes its values, reference and snapshot', () => {
    handlePresetActionResult(loaded('A.mvp', { values: { [P.VCFCutoff]: 0.3, [kLowerCutoff]: 0.6 } }));
    page.clear();
    copyToneFromOther('lower');
    expect(values()[kLowerCutoff]).toBe(0.3);
    expect(page.edits()).toContainEqual([kLowerCutoff, 0.3]);
    expect(view().lowerTone).toEqual(view().upperTone);
    expect(view().loadedLowerToneParams).toEqual(view().loadedUpperToneParams);
  });
});
