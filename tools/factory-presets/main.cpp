// mv7-factory-presets [folder]: writes every factory document under the folder (default
// presets/factory of the source tree, given by the caller), replacing what is there.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "tools/factory-presets/FactoryRecipes.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mv7-factory-presets <folder>  (normally presets/factory)\n");
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    // Stale documents of renamed recipes must not survive.
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.is_directory()) std::filesystem::remove_all(e.path());
    std::string error;
    if (!mv7::factory::WriteFactoryPresets(folder, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::printf("%zu documents\n", mv7::factory::FactoryRecipes().size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mv7-factory-presets: %s\n", e.what());
    return 1;
  }
  return 0;
}
