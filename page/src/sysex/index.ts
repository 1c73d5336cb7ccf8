// The SYSEX section: MKS-80 dumps read into patch documents and written back, and the six
// workflows of its Import, Export and Dump menus.
//
// Design. The codec is pure functions over bytes, one job a file: reading (smfReader, sysexScan,
// datAnalysis, aprAnalysis, dumpFile), the memory layout (fieldCodes, toneBytes, patchBytes,
// memorySets, aprRecords), documents (documentKeys, patchDocument), importing (importDump,
// diagnosis) and writing (smfWriter, dumpEncode) and a file's own frames checked for sending (restoreFrames). Every error is thrown as an Error whose text
// the workflows show. The workflows (workflows, workflowResults) send preset actions and react
// to their results; the only state kept between messages is the Bank Builder's (bankBuilderStore)
// and its pending build. The Bank Builder offers the library's own tree (library/libraryTree).
//
// Tests: page/test/unit/sysex (Vitest: codec tables, outside readers, seeded fuzz runs, the
// workflows against a recording outbox) and page/test/chromium/sysex.chromium.test.ts (the
// menus, dialogs and Bank Builder end to end through FakeHost, with screenshots).
export { decodeDumpFile, type DecodedDump } from './dumpFile';
export { importDump, type ImportedPatch, type ImportResult } from './importDump';
export { encodeBankAsMid, encodePatchAsMid } from './dumpEncode';
export { restoreFrames, type RestoreFrames } from './restoreFrames';
export { buildPatchDocument, type PatchDocument } from './patchDocument';
export { diagnose } from './diagnosis';
export { emptyStats, type DumpStats } from './dumpStats';
export { programName } from './memorySets';
