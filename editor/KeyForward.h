// Keys the page does not use itself come back to the native side (tag 212) so that the window
// around the editor still gets its shortcuts. A record names the browser's physical key code
// ("KeyA", "ControlLeft", "F13"...) and legacy key code; both become one virtual-key number in
// the common desktop numbering (letters 65-90, digits 48-57, F1-F24 112-135, the sided
// modifiers 160-165), which the Desktop seam turns into a key event of the toolkit and posts to
// the editor's top-level window. Modifier state travels only as the modifier keys' own events.
// Any thread (pure) unless noted. Tests: tests/editor/KeyForward_test.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Desktop.h"

namespace mv7::editor {

// The page's record of one key event.
struct KeyRecord {
  std::string type;  // "keydown" or "keyup"
  std::string key;
  std::string code;
  std::int32_t keyCode = 0;
  bool repeat = false, shiftKey = false, ctrlKey = false, altKey = false, metaKey = false;
};

// The record in a tag 212 payload; nothing when the text does not parse, is not an object or
// has a member of the wrong type (absent members take their defaults).
std::optional<KeyRecord> ParseKeyRecord(std::string_view payload);

// The virtual key of a browser key code, 0 when it maps to none.
int KeyCodeToVirtualKey(std::string_view code);

// The key event to post for `record`: nothing for another type or a key with no virtual key.
// Sides come from the code (16/17/18 become the left or right modifier; MetaLeft/MetaRight 91/92).
std::optional<platform::ForwardedKey> MakeForwardedKey(const KeyRecord& record);

}  // namespace mv7::editor
