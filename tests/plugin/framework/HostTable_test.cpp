// Host identification by name: lowered, substrings tested in a fixed order, first match wins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingApi.h"
#include "plugin/framework/HostTable.h"

TEST(HostTable, NamesMapToTheirHostIds) {
  struct Case {
    std::string name;
    int id;
  };
  const std::vector<Case> cases = {
      {"WaveLab Elements 12", 32},  // before plain "wavelab"
      {"WaveLab Pro 11", 31},
      {"Cubase Pro", 3},
      {"My Standalone", 24},
      {"", 0},
      {"Some Unknown Host", 0},
      {"REAPER64", 1},
      {"Ableton Live 11", 9},
      {"Bitwig Studio", 34},
      {"Blue Cat's VST Host", 44},
      {"VST3PluginTestHost", 27},
      {"Ardour", 28},
      {"www-browser", 35},
      {"Standalone Reaper", 1},  // table order, not position in the name, decides
      {"Reason Studio", 36},
      {"Mixbus32C", 45},
  };
  for (const Case& k : cases) EXPECT_EQ(iplug::LookUpHostId(k.name), k.id) << "'" << k.name << "'";
}

TEST(HostTable, OnlyTheFirst255CharactersCount) {
  EXPECT_EQ(iplug::LookUpHostId(std::string(249, 'x') + "reaper"), 1);  // ends at 255
  EXPECT_EQ(iplug::LookUpHostId(std::string(250, 'x') + "reaper"), 0);  // cut at 255
}

TEST(HostTable, SetHostStoresNameIdVersionThenTellsThePlugin) {
  mv7::test::RecordingApi api(nullptr);
  EXPECT_EQ(api.HostId(), iplug::kHostUninit);
  api.SetHost("standalone", 0x0001000F);
  EXPECT_EQ(api.HostName(), "standalone");
  EXPECT_EQ(api.HostId(), 24);
  EXPECT_EQ(api.HostVersion(), 0x0001000F);
  EXPECT_EQ(api.calls, (std::vector<std::string>{"identified 24"}));
}
