// MIDI learn and the MKS-80 link's ports on the page. The native side keeps the assignments and
// the open ports; the page's stores (learnStore, portStore) show its last word and send requests,
// taking a local choice at once. The overlay (LearnOverlay) boxes every visible learnable control
// found through the module registry (learnTargets), over the control so a press never reaches it;
// the popover (LearnPopover, placed by popoverPlacement) takes a typed controller number. The learn
// entry sits in the effect chain's right column, the toolbar over the header (LearnControls); the
// port menu beside SYSEX.
// Tests: test/unit/learn (stores, checks of the native messages, targets, placement),
// test/chromium/learn.chromium.test.ts (learn mode and the port menu against FakeHost),
// test/bench/libraryLearn.bench.test.ts.
export { applyLearnActionResult, applyLearnState, useLearnStore } from './learnStore';
export { applyPortList, usePortStore } from './portStore';
export { LearnOverlay } from './LearnOverlay';
export { LearnToolbar } from './LearnControls';
export { PortMenu } from './PortMenu';
