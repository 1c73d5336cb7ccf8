// The dump files the page's tests read too (page/test/fixtures/dumps, cases.json says what each
// gives): the native payload check takes the same DATs in the same order as the page, refuses
// the same files, and sends a short file only with the user's confirmation of that many blocks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "mkslink/DumpPayload.h"
#include "support/FileIo.h"

namespace mv7::mkslink {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const fs::path kDumps = MV7_DUMP_FIXTURES;

Bytes ReadFixture(const std::string& name) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(ReadFileBytes(kDumps / name, out, error)) << error;
  return out;
}

std::vector<Bytes> Frames(const DumpPayload& p) {
  std::vector<Bytes> out;
  for (const DatFrameRef& f : p.frames)
    out.emplace_back(p.bytes.begin() + static_cast<long>(f.offset),
                     p.bytes.begin() + static_cast<long>(f.offset + f.length));
  return out;
}

TEST(DumpFixtures, ReadAsThePageReadsThem) {
  DumpPayload reference;
  std::string error;
  ASSERT_TRUE(ReadDumpPayload(ReadFixture("in-order.syx"), reference, error)) << error;
  const std::vector<Bytes> blocks = Frames(reference);
  ASSERT_EQ(blocks.size(), 16u);

  std::ifstream in(kDumps / "cases.json");
  const nlohmann::json cases = nlohmann::json::parse(in);
  ASSERT_GE(cases.size(), 6u);
  for (const nlohmann::json& c : cases) {
    const std::string name = c["file"];
    SCOPED_TRACE(name);
    const Bytes file = ReadFixture(name);
    DumpPayload p;
    if (c.contains("refused")) {
      EXPECT_FALSE(PrepareDumpPayload(file, 0, p, error));
      EXPECT_NE(error.find(c["refused"].get<std::string>()), std::string::npos) << error;
      for (int n = 1; n < 16; ++n) EXPECT_FALSE(PrepareDumpPayload(file, n, p, error)) << n;
      continue;
    }
    std::vector<Bytes> expected;
    for (int block : c["blocks"]) expected.push_back(blocks[static_cast<std::size_t>(block - 1)]);
    const int count = static_cast<int>(expected.size());
    ASSERT_TRUE(ReadDumpPayload(file, p, error)) << error;
    EXPECT_EQ(Frames(p), expected);
    // Sent only whole, or with the confirmation of exactly its count.
    EXPECT_EQ(PrepareDumpPayload(file, 0, p, error), count == 16) << error;
    if (count < 16) {
      EXPECT_NE(error.find("holds " + std::to_string(count) + " DAT frames, not the unit's 16"),
                std::string::npos)
          << error;
      EXPECT_FALSE(PrepareDumpPayload(file, count + 1, p, error));
      EXPECT_FALSE(PrepareDumpPayload(file, count - 1, p, error));
      ASSERT_TRUE(PrepareDumpPayload(file, count, p, error)) << error;
      EXPECT_EQ(Frames(p), expected);
    }
  }
}

}  // namespace
}  // namespace mv7::mkslink
