// The built editor page (dist/index.html) as linked into the program: the same bytes in every
// deliverable. Empty when the build had no page to embed. Any thread.
#pragma once

#include <cstdint>
#include <span>

namespace mv7::page {

std::span<const std::uint8_t> EmbeddedIndexHtml();

}  // namespace mv7::page
