// RFC 4648 base64 (standard alphabet, "=" padding). The decoder skips "=", CR, LF and space
// anywhere and refuses any other foreign byte (a tab, the URL-safe "-" and "_").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// False on a foreign byte; `out` then keeps what was decoded before it.
bool Base64Decode(const std::string& text, std::vector<uint8_t>& out);
std::string Base64Encode(const uint8_t* data, std::size_t count);
