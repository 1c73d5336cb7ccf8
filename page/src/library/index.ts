// The preset library on the page. The native side lists the library (PresetLibrary) and answers
// every file operation (PresetActionResult); the page only asks and shows. The list lives in the
// library store, which builds the folder tree and the flat tone list once per list (libraryTree,
// pure); the preset bar (PresetBar: PatchArea, ToneTab, LinkToggle) and its cascading menus
// (LibraryMenu, placed by menuLayout) call the preset actions, which set the loading flag and
// send; presetResults applies the answers after the SysEx workflows have taken theirs.
// Tests: test/unit/library (tree, stepping, layout, results and actions), test/chromium/
// library.chromium.test.ts (the bar against FakeHost), test/bench/libraryLearn.bench.test.ts.
export { applyPresetLibrary, useLibraryStore } from './libraryStore';
export { handlePresetActionResult } from './presetResults';
export { LowerToneBar, PresetBar } from './PresetBar';
