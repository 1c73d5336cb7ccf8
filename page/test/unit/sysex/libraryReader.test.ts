// The library listing as the Bank Builder reads it: malformed listings change nothing, malformed
// entries are skipped, and folders are the path up to its last separator.
import { folderOf, readPresetLibrary, useSysexLibrary } from '../../../src/sysex/libraryReader';

const good = { presetRoot: '/presets', patches: [{ name: 'A', path: 'Pads/A.mvp' }, { name: 'Init', path: 'builtin:init', isBuiltin: true }] };

beforeEach(() => {
  useSysexLibrary.setState({ presetRoot: '', patches: [] });
  readPresetLibrary(good);
});

it('takes a listing with its built-in entry', () => {
  expect(useSysexLibrary.getState()).toMatchObject(good);
});

it.each([
  ['null', null],
  ['a string', 'patches'],
  ['an array', [good]],
  ['patches not an array', { presetRoot: '/x', patches: { a: 1 } }],
])('a listing that is %s changes nothing', (_name, value) => {
  readPresetLibrary(value);
  expect(useSysexLibrary.getState()).toMatchObject(good);
});

it('skips entries without a name or path string', () => {
  readPresetLibrary({ patches: [null, 5, { name: 'B' }, { name: 3, path: 'x' }, { name: 'C', path: 'C.mvp', isBuiltin: 'yes' }] });
  expect(useSysexLibrary.getState()).toEqual(expect.objectContaining({ presetRoot: '', patches: [{ name: 'C', path: 'C.mvp' }] }));
});

it.each([
  ['A.mvp', ''],
  ['Pads/A.mvp', 'Pads'],
  ['Pads/Warm/A.mvp', 'Pads/Warm'],
  ['C:\\lib\\A.mvp', 'C:\\lib'],
])('the folder of %s is "%s"', (path, folder) => expect(folderOf(path)).toBe(folder));
