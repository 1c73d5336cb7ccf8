// The main of every test executable: isolate the environment before any test (or static
// object of the code under test) can read HOME, XDG_* or the temporary folder.
#include <gtest/gtest.h>

#include "common/TestEnv.h"

int main(int argc, char** argv) {
  mv7::test::IsolateEnvironment();
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  mv7::test::RemoveEnvironment();
  return rc;
}
