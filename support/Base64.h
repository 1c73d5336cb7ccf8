// RFC 4648 base64 (standard alphabet, "=" padding). The lenient decoder skips "=", CR, LF and
// space anywhere and refuses any other foreign byte (a tab, the URL-safe "-" and "_").
// Tests: tests/support/Base64_test.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// False on a foreign byte; `out` then keeps what was decoded before it.
bool Base64Decode(const std::string& text, std::vector<uint8_t>& out);
// Strict standard base64 for outside input: only the 64 letters, then at most two "=" that
// complete the last group of four; unpadded text is taken ("QQ" is one byte) unless its length
// leaves a single letter over. False, with `out` empty, on anything else.
bool Base64DecodeStandard(std::string_view text, std::vector<uint8_t>& out);
std::string Base64Encode(const uint8_t* data, std::size_t count);
// The same text appended to `out` (a message built in one buffer).
void Base64Append(std::string& out, const uint8_t* data, std::size_t count);
