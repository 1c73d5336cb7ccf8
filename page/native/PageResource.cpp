#include "page/native/PageResource.h"

#if MV7_PAGE_EMBEDDED
// Defined by PageResource.S, which includes dist/index.html in the section .mv7_page.
extern "C" const std::uint8_t mv7PageBegin[];
extern "C" const std::uint8_t mv7PageEnd[];
#endif

namespace mv7::page {

std::span<const std::uint8_t> EmbeddedIndexHtml() {
#if MV7_PAGE_EMBEDDED
  return {mv7PageBegin, static_cast<std::size_t>(mv7PageEnd - mv7PageBegin)};
#else
  return {};
#endif
}

}  // namespace mv7::page
