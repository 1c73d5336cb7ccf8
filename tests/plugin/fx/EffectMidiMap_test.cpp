// The effect build takes no default MIDI map when it is made (its controller map starts empty
// and follows only the page and the host's state).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "EffectFixture.h"
#include "support/Folders.h"

namespace mv7::test {
namespace {

TEST(EffectMidiMap, TheDefaultMapIsNotAppliedToTheEffect) {
  const std::filesystem::path path = GetSettingsFolder() / "default-midi-map.mvm";
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << R"({"format":"com.morva7.midi-map","assignments":[{"paramIdx":40,"cc":1}]})";
  PluginHarness h = MakeMorvaHarness();
  auto& m = h.Plugin<plugin::Morva7>();
  for (int i = 0; i < params::kNumSynthParams; ++i) ASSERT_EQ(m.CcCacheEntry(i), -1) << i;
  // The same text does reach an instrument (tests/plugin/MidiMapFiles_test.cpp), so the file was
  // readable; the effect just never asks for it.
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace mv7::test
