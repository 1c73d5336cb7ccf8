// UTF-8 (our texts) to and from UTF-16 (the VST 3 interfaces' String128 and TChar texts).
// Malformed input never stops a conversion: a bad UTF-8 sequence or a lone surrogate becomes
// U+FFFD. Any thread. Tests: tests/vst3/Vst3Strings_test.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mv7::vst3 {

// Writes `text` into `out` (room for `capacity` UTF-16 units, the terminating zero included);
// a character that does not fit whole is left out with everything after it.
void Utf8ToUtf16(std::string_view text, char16_t* out, std::size_t capacity);
std::u16string Utf8ToUtf16(std::string_view text);

// Reads up to `maxUnits` units or to the first zero.
std::string Utf16ToUtf8(const char16_t* text, std::size_t maxUnits = static_cast<std::size_t>(-1));

}  // namespace mv7::vst3
