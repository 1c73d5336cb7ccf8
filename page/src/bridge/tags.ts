// Message and control tags shared with the native side, and the editor size limits it uses.

export const MsgTag = {
  ParamSchema: -1,
  ResizeEditor: 100,
  BankState: 200,
  BankStateRestore: 201,
  PresetAction: 202,
  PresetActionResult: 203,
  PresetLibrary: 204,
  UIPrefs: 205,
  OpenUrl: 206,
  ParamRealValue: 207,
  MidiPortList: 208,
  MidiPortSelect: 209,
  MidiPortRefresh: 210,
  PluginVariant: 211,
  ForwardKeyEvent: 212,
  ClipboardWrite: 215,
  ClipboardReadRequest: 216,
  ClipboardReadResult: 217,
  MidiLearnRequest: 218,
  MidiLearnState: 219,
  MidiLearnActionResult: 220,
  OpenManualPdf: 221,
  RequestInit: 222,
  FirstFrame: 223,
} as const;
export type MsgTagValue = (typeof MsgTag)[keyof typeof MsgTag];

export const ControlTag = {
  OutMeterL: 0,
  OutMeterR: 1,
  PitchBend: 2,
  ModWheel: 3,
  PerfVolume: 4,
  HostTempo: 5,
} as const;

export const EditorSize = {
  defaultWidth: 1180,
  defaultHeight: 760,
  minWidth: 910,
  minHeight: 650,
  minHeightExpanded: 1000,
  maxWidth: 100000,
  maxHeight: 100000,
} as const;

export const kNumParams = 378;
