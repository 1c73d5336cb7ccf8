#include "app/Screenshot.h"

#include <string>

#include "support/FileIo.h"
#include "support/Logger.h"

// The encoder's one implementation in the program.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace mv7::app {

namespace {
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}
}  // namespace

bool EncodePng(const platform::RgbaImage& image, std::vector<std::uint8_t>& png) {
  png.clear();
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != std::size_t(image.width) * std::size_t(image.height) * 4) {
    return false;
  }
  std::vector<std::uint8_t> opaque = image.pixels;
  for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  return stbi_write_png_to_func(AppendBytes, &png, image.width, image.height, 4, opaque.data(),
                                image.width * 4) != 0 &&
         !png.empty();
}

bool CaptureWindowToPng(platform::AppWindow& window, const std::filesystem::path& path) {
  if (path.empty()) {
    Logger::Instance().Log("Screenshot: no path given");
    return false;
  }
  platform::RgbaImage image;
  if (!window.CaptureEditorArea(image)) {
    Logger::Instance().Log("Screenshot: the editor area could not be captured; %s not written",
                           PathToUtf8(path).c_str());
    return false;
  }
  std::vector<std::uint8_t> png;
  if (!EncodePng(image, png)) {
    Logger::Instance().Log("Screenshot: the capture (%dx%d) could not be encoded; %s not written",
                           image.width, image.height, PathToUtf8(path).c_str());
    return false;
  }
  std::string error;
  if (!WriteFileBytes(path, png.data(), png.size(), error)) {
    Logger::Instance().Log("Screenshot: %s", error.c_str());
    return false;
  }
  Logger::Instance().Log("Screenshot: wrote %s (%dx%d)", PathToUtf8(path).c_str(), image.width, image.height);
  return true;
}

}  // namespace mv7::app
