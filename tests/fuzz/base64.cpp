// Base64Decode on any text; what decodes encodes back to a text that decodes to the same bytes,
// and any bytes encode to a text that decodes back to them.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "support/Base64.h"

using mv7::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::uint8_t> decoded;
  if (Base64Decode(text, decoded)) {
    std::vector<std::uint8_t> again;
    Check(Base64Decode(Base64Encode(decoded.data(), decoded.size()), again) && again == decoded,
          "decoded bytes encode and decode back");
  }
  std::vector<std::uint8_t> back;
  Check(Base64Decode(Base64Encode(data, size), back), "an encoded text decodes");
  Check(back == std::vector<std::uint8_t>(data, data + size), "bytes survive encoding");
  return 0;
}
