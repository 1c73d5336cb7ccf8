// The one JSON reader for outside text: refuses what is not JSON and what is nested too deeply
// (without exhausting the stack on 100,000 levels), takes everything else.
#include "support/JsonUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Nested(int depth) {
  return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
}

TEST(JsonReader, DepthLimitAndErrors) {
  nlohmann::json out;
  std::string error;
  EXPECT_TRUE(ParseJsonText(Nested(kMaxJsonDepth), out, &error));
  EXPECT_TRUE(ParseJsonText(R"({"a":)" + Nested(kMaxJsonDepth - 1) + "}", out, &error));
  EXPECT_FALSE(ParseJsonText(Nested(kMaxJsonDepth + 1), out, &error));
  EXPECT_EQ(error, "nested too deeply");
  EXPECT_TRUE(out.is_discarded());
  EXPECT_FALSE(ParseJsonText(R"({"a":)" + Nested(100000) + "}", out, &error));
  EXPECT_EQ(error, "nested too deeply");
  for (const char* bad : {"", "{", "{\"a\":1} x", "// c\n{}", "{\"a\":\"\xC3\x28\"}"}) {
    EXPECT_FALSE(ParseJsonText(bad, out, &error)) << bad;
    EXPECT_EQ(error, "not JSON") << bad;
  }
  ASSERT_TRUE(ParseJsonText(R"({"b":[1,{"c":true}],"a":"x"})", out));
  EXPECT_EQ(out["b"][1]["c"], true);
}

}  // namespace
