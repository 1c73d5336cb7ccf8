// Writes the parameter schema and curve dumps without a display: builds the standalone
// instrument's plug-in object headless, whose constructor writes the files named by
// MV7_DUMP_SCHEMA_PATH and MV7_DUMP_CURVES_PATH and ends the process. The page's tests read
// the dumps.
//   mv7-paramdump SCHEMA.json CURVES.json
#include <cstdio>
#include <cstdlib>

#include "plugin/PluginInstance.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SCHEMA.json CURVES.json\n", argv[0]);
    return 2;
  }
  setenv("MV7_DUMP_SCHEMA_PATH", argv[1], 1);
  setenv("MV7_DUMP_CURVES_PATH", argv[2], 1);
  auto plugin = mv7::plugin::CreatePluginInstance(iplug::InstanceInfo{});
  // The constructor ends the process once the dumps are written.
  std::fprintf(stderr, "mv7-paramdump: the plug-in object did not write its dumps\n");
  return 1;
}
