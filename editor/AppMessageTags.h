// The application message tags between the page and the native side (SAMFUI from the page,
// SAMFD to it). Payloads: text is UTF-8 without a terminating zero, JSON is UTF-8 JSON text.
#pragma once

namespace mv7::editor {

enum AppMessageTag : int {
  kParamSchemaTag = -1,             // native -> page: {"id":"params","params":[...]}
  kResizeEditorTag = 100,           // page -> native: width, height, little-endian int32
  kBankStateTag = 200,              // page -> native: held verbatim; empty clears it
  kBankStateRestoreTag = 201,       // native -> page
  kPresetActionTag = 202,           // page -> native
  kPresetActionResultTag = 203,     // native -> page
  kPresetLibraryTag = 204,          // native -> page
  kUIPrefsTag = 205,                // both
  kOpenUrlTag = 206,                // page -> native: a web address
  kParamRealValueTag = 207,         // native -> page: {int32 index, float64 real value} records
  kMidiPortListTag = 208,           // native -> page
  kMidiPortSelectTag = 209,         // page -> native
  kMidiPortRefreshTag = 210,        // page -> native
  kPluginVariantTag = 211,          // native -> page: "synth" or "fx"
  kForwardKeyEventTag = 212,        // page -> native
  kClipboardWriteTag = 215,         // page -> native
  kClipboardReadRequestTag = 216,   // page -> native
  kClipboardReadResultTag = 217,    // native -> page
  kMidiLearnRequestTag = 218,       // page -> native
  kMidiLearnStateTag = 219,         // native -> page
  kMidiLearnActionResultTag = 220,  // native -> page
  kOpenManualPdfTag = 221,          // page -> native: "ja" or "en"
  kRequestInitTag = 222,            // page -> native
  kFirstFrameTag = 223,  // page -> native: its start steps (JSON), once its first complete frame shows
};

}  // namespace mv7::editor
