// Seeded mutations of JSON texts for the fuzz runs of the learn requests and map files: bytes
// changed, inserted and cut, and fragments that trouble JSON readers spliced in.
#pragma once

#include <cstddef>
#include <iterator>
#include <random>
#include <string>

namespace mv7::test {

inline std::string MutateJsonText(std::string text, std::mt19937& rng) {
  static const char* const kFragments[] = {
      "-1",  "1e400", "null",    "\"",  "{", "}", "[", "]", ",", ":", "9223372036854775808",
      "0.5", "true",  "\\u0000", "\xff"};
  auto below = [&](std::size_t n) {
    return n == 0 ? std::size_t{0} : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  for (int k = 1 + static_cast<int>(below(4)); k > 0; --k) {
    const std::size_t at = below(text.size() + 1);
    switch (below(4)) {
      case 0:
        if (at < text.size()) text[at] = static_cast<char>(below(256));
        break;
      case 1:
        text.insert(at, kFragments[below(std::size(kFragments))]);
        break;
      case 2:
        text.erase(at, below(6));
        break;
      default:
        text.insert(at, 1, static_cast<char>(below(128)));
        break;
    }
  }
  return text;
}

}  // namespace mv7::test
