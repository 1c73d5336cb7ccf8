// Where a parameter change came from; passed along with every change notification.
#pragma once

enum class ParamChangeSource : int {
  Reset = 0,
  Host = 1,
  Preset = 2,
  UI = 3,
  EditorDelegate = 4,
  Recompile = 5,
  Unknown = 6,
};

// "Reset", "Host", "Preset", "UI", "Editor Delegate", "Recompile", "Unknown".
constexpr const char* ParamChangeSourceText(ParamChangeSource source) {
  switch (source) {
    case ParamChangeSource::Reset:
      return "Reset";
    case ParamChangeSource::Host:
      return "Host";
    case ParamChangeSource::Preset:
      return "Preset";
    case ParamChangeSource::UI:
      return "UI";
    case ParamChangeSource::EditorDelegate:
      return "Editor Delegate";
    case ParamChangeSource::Recompile:
      return "Recompile";
    case ParamChangeSource::Unknown:
      return "Unknown";
  }
  return "Unknown";
}
