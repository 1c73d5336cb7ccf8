#include "support/Base64.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kInvalid = -1;
constexpr int8_t kSkip = -2;

const std::array<int8_t, 256>& DecodeTable() {
  static const std::array<int8_t, 256> table = [] {
    std::array<int8_t, 256> t{};
    t.fill(kInvalid);
    for (int i = 0; i < 64; ++i) t[uint8_t(kAlphabet[i])] = int8_t(i);
    for (uint8_t c : {uint8_t('='), uint8_t('\r'), uint8_t('\n'), uint8_t(' ')}) t[c] = kSkip;
    return t;
  }();
  return table;
}

}  // namespace

bool Base64Decode(const std::string& text, std::vector<uint8_t>& out) {
  const auto& table = DecodeTable();
  out.clear();
  out.reserve(text.size() / 4 * 3);
  uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : text) {
    const int8_t v = table[c];
    if (v == kSkip) continue;
    if (v == kInvalid) return false;
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(uint8_t((acc >> bits) & 0xFF));
    }
  }
  return true;
}

bool Base64DecodeStandard(std::string_view text, std::vector<uint8_t>& out) {
  out.clear();
  std::size_t letters = text.size();
  while (letters > 0 && text[letters - 1] == '=') --letters;
  const std::size_t padding = text.size() - letters;
  // Padding only completes the last group; one letter alone cannot carry a byte.
  if (padding > 2 || (padding > 0 && text.size() % 4 != 0) || letters % 4 == 1) return false;
  const auto& table = DecodeTable();
  out.reserve(letters / 4 * 3 + 2);
  uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < letters; ++i) {
    const int8_t v = table[static_cast<unsigned char>(text[i])];
    if (v < 0) {
      out.clear();
      return false;
    }
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(uint8_t((acc >> bits) & 0xFF));
    }
  }
  return true;
}

std::string Base64Encode(const uint8_t* data, std::size_t count) {
  std::string out;
  Base64Append(out, data, count);
  return out;
}

void Base64Append(std::string& out, const uint8_t* data, std::size_t count) {
  out.reserve(out.size() + (count + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    const uint8_t a = data[i], b = data[i + 1], c = data[i + 2];
    out += kAlphabet[a >> 2];
    out += kAlphabet[((a & 3) << 4) | (b >> 4)];
    out += kAlphabet[((b & 15) << 2) | (c >> 6)];
    out += kAlphabet[c & 63];
  }
  if (count - i == 1) {
    const uint8_t a = data[i];
    out += kAlphabet[a >> 2];
    out += kAlphabet[(a & 3) << 4];
    out += "==";
  } else if (count - i == 2) {
    const uint8_t a = data[i], b = data[i + 1];
    out += kAlphabet[a >> 2];
    out += kAlphabet[((a & 3) << 4) | (b >> 4)];
    out += kAlphabet[(b & 15) << 2];
    out += '=';
  }
}
