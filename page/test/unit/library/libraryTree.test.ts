import fc from 'fast-check';
import {
  buildLibraryTree, flatToneList, folderPart, lastFolderLabel, neighbourInFolder, stepPosition, toneStartPosition,
  type PresetEntry, type TreeNode,
} from '../../../src/library/libraryTree';
import { applyPresetLibrary, resetLibrary, useLibraryStore } from '../../../src/library/libraryStore';
import { fitSubmenu, kMenuDenseRowPx, kMenuRowPx, levelLayout, narrowestWidth, placeSubmenu, placeTopLevel } from '../../../src/library/menuLayout';
import { typeMenuPlacement } from '../../../src/effects/EffectChainPanel';
import { fuzzParams } from '../fuzz';

const e = (path: string, extra: Partial<PresetEntry> = {}): PresetEntry => ({ name: path.split(/[/\\]/).pop()!.replace(/\.mvp$/, ''), path, ...extra });
const init: PresetEntry = { name: 'Init', path: 'builtin:init', isBuiltin: true };

/** The tree as text: folders with their children, "---" for dividers, entries by name. */
function shape(nodes: readonly TreeNode[]): unknown[] {
  return nodes.map((n) => (n.kind === 'divider' ? '---' : n.kind === 'entry' ? n.entry.name : { [n.label]: shape(n.children) }));
}

describe('library tree', () => {
  it.each([
    {
      name: 'folders first, then entries by name, built-ins last',
      patches: [e('Zeta.mvp'), init, e('alpha.mvp'), e('Pads/B.mvp'), e('Bass/A.mvp')],
      tree: [{ Bass: ['A'] }, { Pads: ['B'] }, 'alpha', 'Zeta', 'Init'],
    },
    {
      name: 'artist folders between two dividers, shown without their mark',
      patches: [e('- Mio/One.mvp'), e('Keys/K.mvp'), e('- Ann/Two.mvp'), e('Solo.mvp'), init],
      tree: [{ Keys: ['K'] }, '---', { Ann: ['Two'] }, { Mio: ['One'] }, '---', 'Solo', 'Init'],
    },
    {
      name: 'no second divider when no entries follow the artists',
      patches: [e('Sub/- Mio/One.mvp'), e('Sub/Keys/K.mvp')],
      tree: [{ Sub: [{ Keys: ['K'] }, '---', { Mio: ['One'] }] }],
    },
    {
      name: 'both separators split; empty parts and empty paths are dropped',
      patches: [e('A\\B/C.mvp'), e('A//B/D.mvp'), { name: 'nothing', path: '' }, { name: 'slash', path: '/' }],
      tree: [{ A: [{ B: ['C', 'D'] }] }],
    },
  ])('$name', ({ patches, tree }) => {
    expect(shape(buildLibraryTree(patches))).toEqual(tree);
  });

  it('orders names as a reader does under any locale of the environment, the C locale too', async () => {
    // The C locale's collation is byte order: capitals first.
    const Collator = Intl.Collator;
    const CLocale = function (locale?: string | string[], options?: Intl.CollatorOptions) {
      return new Collator(locale ?? 'en-US-POSIX', options);
    };
    vi.stubGlobal('Intl', { ...Intl, Collator: CLocale });
    try {
      vi.resetModules();
      const tree = await import('../../../src/library/libraryTree');
      const patches = [e('- Velmora/V.mvp'), e('- brindlewave/b.mvp'), e('Bass/PWM Bass.mvp'), e('Bass/Pluck Bass.mvp')];
      expect(shape(tree.buildLibraryTree(patches))).toEqual([{ Bass: ['Pluck Bass', 'PWM Bass'] }, '---', { brindlewave: ['b'] }, { Velmora: ['V'] }]);
    } finally {
      vi.unstubAllGlobals();
      vi.resetModules();
    }
  });

  it('flattens to tones in display order, a Whole patch giving its upper tone only', () => {
    const list = flatToneList(buildLibraryTree([e('B.mvp'), e('Dir/A.mvp', { isWhole: true }), init]));
    expect(list.map((t) => `${t.entry.name}:${t.source}`)).toEqual(['A:upper', 'B:upper', 'B:lower', 'Init:upper', 'Init:lower']);
  });

  it('builds any list without throwing, keeping every entry with a path once', () => {
    const entry = fc.record({ name: fc.string(), path: fc.string(), isBuiltin: fc.option(fc.boolean(), { nil: undefined }), isWhole: fc.option(fc.boolean(), { nil: undefined }) });
    fc.assert(
      fc.property(fc.array(entry, { maxLength: 40 }), (patches) => {
        const list = flatToneList(buildLibraryTree(patches));
        const shown = patches.filter((p) => p.path.split(/[/\\]/).some((x) => x !== ''));
        expect(list.filter((t) => t.source === 'upper')).toHaveLength(shown.length);
      }),
      fuzzParams('library tree'),
    );
  });
});

describe('stepping', () => {
  const folder = [e('Bass/B.mvp'), e('Bass/A.mvp'), e('Bass/C.mvp'), e('Lead/X.mvp'), e('Top.mvp'), init];
  it.each([
    { path: 'Bass/A.mvp', d: -1, to: 'Bass/C.mvp' },
    { path: 'Bass/C.mvp', d: 1, to: 'Bass/A.mvp' },
    { path: 'Bass/A.mvp', d: 1, to: 'Bass/B.mvp' },
    { path: 'Top.mvp', d: 1, to: 'builtin:init' },
    { path: 'builtin:init', d: 1, to: 'Top.mvp' },
    { path: 'Lead/X.mvp', d: 1, to: null },
    { path: 'Bass/Gone.mvp', d: 1, to: null },
    { path: null, d: 1, to: null },
  ])('in a folder from $path by $d: $to', ({ path, d, to }) => {
    expect(neighbourInFolder(folder, path, d)?.path ?? null).toBe(to);
  });

  it.each([
    { position: -1, d: 1, n: 5, to: 0 },
    { position: -1, d: -1, n: 5, to: 4 },
    { position: 4, d: 1, n: 5, to: 0 },
    { position: 0, d: -1, n: 5, to: 4 },
    { position: 2, d: 1, n: 5, to: 3 },
    { position: 0, d: 1, n: 0, to: -1 },
  ])('the tone list from $position by $d of $n: $to', ({ position, d, n, to }) => {
    expect(stepPosition(position, d, n)).toBe(to);
  });

  it('starts at the cursor, else at the item the tone path names, else nowhere', () => {
    const list = flatToneList(buildLibraryTree([e('A.mvp'), e('B.mvp')]));
    expect(toneStartPosition(list, 3, 'A.mvp')).toBe(3);
    expect(toneStartPosition(list, -1, 'embedded:B.mvp#lower')).toBe(3);
    expect(toneStartPosition(list, -1, 'B.mvp')).toBe(2);
    expect(toneStartPosition(list, -1, 'embedded:C.mvp#upper')).toBe(-1);
    expect(toneStartPosition(list, 9, null)).toBe(-1);
  });

  it.each([
    ['Bass/A.mvp', 'Bass', 'Bass'],
    ['- Mio\\Keys\\A.mvp', '- Mio\\Keys', 'Keys'],
    ['- Mio/A.mvp', '- Mio', 'Mio'],
    ['A.mvp', '', ''],
  ])('%s lies in "%s", shown as "%s"', (path, folderText, label) => {
    expect(folderPart(path)).toBe(folderText);
    expect(lastFolderLabel(path)).toBe(label);
  });
});

describe('library store', () => {
  beforeEach(resetLibrary);

  it('holds Init alone at start, and once and last whatever the message holds', () => {
    expect(useLibraryStore.getState().patches).toEqual([init]);
    applyPresetLibrary({ presetRoot: '/p', patches: [init, e('A.mvp'), { name: 'Init copy', path: 'builtin:init' }, 7, { name: 3, path: 'x' }] });
    const { patches, presetRoot } = useLibraryStore.getState();
    expect(presetRoot).toBe('/p');
    expect(patches.map((p) => p.path)).toEqual(['A.mvp', 'builtin:init']);
  });

  it('takes any message whole or refuses it, always ending with the one Init', () => {
    const entry = fc.oneof(fc.record({ name: fc.string(), path: fc.oneof(fc.string(), fc.constant('builtin:init')) }, { requiredKeys: [] }), fc.anything());
    fc.assert(
      fc.property(fc.oneof(fc.anything(), fc.record({ presetRoot: fc.anything(), patches: fc.array(entry, { maxLength: 20 }) })), (message) => {
        const before = useLibraryStore.getState();
        try {
          applyPresetLibrary(message);
        } catch (err) {
          expect(err).toBeInstanceOf(TypeError);
          expect(useLibraryStore.getState()).toBe(before);
        }
        const { patches } = useLibraryStore.getState();
        expect(patches.filter((p) => p.path === 'builtin:init')).toEqual([init]);
        expect(patches.at(-1)).toEqual(init);
      }),
      fuzzParams('preset library message'),
    );
  });

  it.each([null, 'text', { patches: 'x' }, { presetRoot: '/p' }, []])('refuses %j and keeps its list', (message) => {
    applyPresetLibrary({ presetRoot: '/keep', patches: [e('A.mvp')] });
    expect(() => applyPresetLibrary(message)).toThrow();
    expect(useLibraryStore.getState()).toMatchObject({ presetRoot: '/keep' });
    expect(useLibraryStore.getState().patches).toHaveLength(2);
  });
});

describe('menu layout', () => {
  const view = { width: 1180, height: 760 };
  const entries = (n: number) => buildLibraryTree(Array.from({ length: n }, (_, k) => e(`P${k}.mvp`)));
  it.each([
    { n: 14, columns: 1, width: 290 },
    { n: 15, columns: 2, width: 640 },
    { n: 28, columns: 2, width: 640 },
    { n: 30, columns: 3, width: 640 },
  ])('$n entries: $columns column(s), $width px', ({ n, columns, width }) => {
    expect(levelLayout(entries(n), 0, view)).toMatchObject({ columns, width });
  });

  it('keeps a level with folders in one column, and a narrow window takes 90 % of its width', () => {
    const mixed = buildLibraryTree([...Array.from({ length: 30 }, (_, k) => e(`P${k}.mvp`)), e('F/x.mvp')]);
    expect(levelLayout(mixed, 0, view).columns).toBe(1);
    expect(levelLayout(entries(30), 0, { width: 600, height: 500 })).toMatchObject({ width: 540, maxHeight: 440 });
  });

  it.each([
    { width: 1180, height: 760 },
    { width: 910, height: 650 },
  ])('a 110-entry folder at $width × $height: all rows within the window, never over its parent', (view) => {
    const nodes = entries(110);
    const topLayout = levelLayout(entries(12), 0, view);
    // From a list below the patch box, from one below a tone tab in the middle, leftward from the right edge.
    for (const [anchorLeft, leftward] of [[30, false], [view.width / 2, false], [view.width - 40, true]] as const) {
      const anchor = { left: anchorLeft, right: anchorLeft + 30, top: 40, bottom: 70 };
      const at = placeTopLevel(anchor, topLayout, leftward, view, narrowestWidth(nodes, view));
      const parent = { left: at.left, right: at.left + topLayout.width, top: 100, bottom: 126 };
      const { layout, left, top } = fitSubmenu(nodes, parent, leftward, view);
      const where = `${anchorLeft}`;
      expect(layout.rows * layout.columns, where).toBeGreaterThanOrEqual(110);
      expect(layout.rows * layout.rowPx + 8, where).toBeLessThanOrEqual(layout.maxHeight);
      expect(top, where).toBeGreaterThanOrEqual(4);
      expect(top + layout.height, where).toBeLessThanOrEqual(view.height - 4);
      expect(left, where).toBeGreaterThanOrEqual(4);
      expect(left + layout.width, where).toBeLessThanOrEqual(view.width - 4);
      expect(layout.width / layout.columns, where).toBeGreaterThanOrEqual(150);
      expect(left >= parent.right || left + layout.width <= parent.left, where).toBe(true);
    }
  });

  it('takes the whole height, then dense rows, only when the usual layout has no room beside its parent', () => {
    const view = { width: 1180, height: 760 };
    const parent = { left: 30, right: 320, top: 100, bottom: 126 };
    expect(fitSubmenu(entries(110), parent, false, view).layout).toMatchObject({ columns: 5, rowPx: kMenuRowPx });
    const squeezed = { left: 280, right: 570, top: 100, bottom: 126 };
    expect(fitSubmenu(entries(110), squeezed, false, view).layout).toMatchObject({ columns: 4, rowPx: kMenuRowPx, maxHeight: 752 });
    expect(fitSubmenu(entries(110), parent, false, { width: 910, height: 650 }).layout).toMatchObject({ columns: 4, rowPx: kMenuDenseRowPx });
  });

  it('squeezes a 40-entry folder into the room beside its parent at the minimum window', () => {
    const parent = { left: 4, right: 294, top: 100, bottom: 126 };
    const { layout, left } = fitSubmenu(entries(40), parent, false, { width: 910, height: 650 });
    expect(layout.columns).toBe(3);
    expect(left).toBe(294);
    expect(layout.width).toBe(612);
  });

  it.each([
    [{ width: 900, height: 200 }, 2],
    [{ width: 910, height: 650 }, 1],
  ])('the effect-type menu in %o takes %i column(s) and fits', (view, columns) => {
    const m = typeMenuPlacement(13, { left: 850, bottom: 60 }, view);
    expect(m.columns).toBe(columns);
    expect(m.top + m.rows * 22 + 8).toBeLessThanOrEqual(view.height - 4);
    expect(m.left + m.width).toBeLessThanOrEqual(view.width - 4);
  });

  it('opens a submenu on the other side when it does not fit, and keeps levels inside the window', () => {
    const layout = levelLayout(entries(3), 0, view);
    expect(placeSubmenu({ left: 100, right: 390, top: 50, bottom: 76 }, layout, false, view).left).toBe(390);
    expect(placeSubmenu({ left: 900, right: 1150, top: 50, bottom: 76 }, layout, false, view).left).toBe(610);
    expect(placeSubmenu({ left: 900, right: 1150, top: 50, bottom: 76 }, layout, true, view).left).toBe(610);
    expect(placeSubmenu({ left: 100, right: 390, top: 50, bottom: 76 }, layout, true, view).left).toBe(390);
    const low = placeSubmenu({ left: 100, right: 390, top: 740, bottom: 760 }, layout, false, view);
    expect(low.top + layout.height).toBeLessThanOrEqual(756);
    expect(placeTopLevel({ left: 1100, right: 1160, top: 10, bottom: 40 }, layout, false, view).left).toBe(1180 - 4 - 290);
  });
});
