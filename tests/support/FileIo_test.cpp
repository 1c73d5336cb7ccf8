/*
 * Exercises the file helpers in a fresh temporary folder per test: byte reads and writes, the
 * error text each failure leaves, and that a failed or linked rewrite keeps the old file and its
 * permissions. Also checks the JSON writer's sorted, indented layout and the parser's refusals.
 * Further checks cover the JSON member lookups that fall back on a wrong type, and the UTF-8 path
 * and UTF-16 conversions.
 */
#include "support/FileIo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "common/TestEnv.h"
#include "support/JsonUtil.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary so the exact bytes, carriage returns and final newline included, can be
// compared.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class FileIoTest : public ::testing::Test {
 protected:
  fs::path dir = mv7::test::MakeTempDir("files");
  // Starts as "untouched" so a test can tell that a successful call left the error text alone.
  std::string error = "untouched";
};

TEST_F(FileIoTest, ReadEmptyAndMissingFiles) {
  const auto empty = dir / "empty.bin";
  std::ofstream(empty).close();
  // The vector starts non-empty, so reading an empty file must clear it rather than leave old
  // bytes.
  std::vector<uint8_t> bytes{1, 2, 3};
  EXPECT_TRUE(ReadFileBytes(empty, bytes, error));
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(error, "untouched");

  const auto missing = dir / "missing.bin";
  EXPECT_FALSE(ReadFileBytes(missing, bytes, error));
  EXPECT_EQ(error, "Failed to open file: " + missing.string());
}

TEST_F(FileIoTest, WriteCreatesFolderChainAndRoundTrips) {
  const auto path = dir / "a" / "b" / "c" / "data.bin";
  const std::vector<uint8_t> data{0, 1, 2, 255, 10, 13};
  ASSERT_TRUE(WriteFileBytes(path, data.data(), data.size(), error)) << error;
  std::vector<uint8_t> back;
  ASSERT_TRUE(ReadFileBytes(path, back, error));
  EXPECT_EQ(back, data);

  const auto zero = dir / "x" / "zero.bin";
  // A null pointer with size zero is accepted, and still makes both the missing folder x and an
  // empty file.
  ASSERT_TRUE(WriteFileBytes(zero, nullptr, 0, error));
  EXPECT_TRUE(fs::exists(zero));
  EXPECT_EQ(fs::file_size(zero), 0u);
}

TEST_F(FileIoTest, WriteToFullDeviceFailsAndReportsIt) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const uint8_t data[4096] = {};
  // Opening /dev/full succeeds but every write to it fails, so this reaches the write-failure
  // message rather than the open one.
  EXPECT_FALSE(WriteFileBytes("/dev/full", data, sizeof data, error));
  EXPECT_EQ(error, "Failed to write file: /dev/full");
  EXPECT_TRUE(fs::is_character_file("/dev/full"));  // the device node is still there
}

TEST_F(FileIoTest, FailedWriteKeepsThePreviousFile) {
  const auto path = dir / "patch.mvp";
  const std::string old = "{\"old\": true}\n";
  ASSERT_TRUE(WriteFileBytes(path, reinterpret_cast<const uint8_t*>(old.data()), old.size(), error));
  // The name holds bytes that are not valid UTF-8, so the JSON cannot be written and the old
  // content must survive.
  nlohmann::json bad = {{"name", std::string("\xff\xfe broken")}};
  EXPECT_FALSE(WriteJsonFile(path, bad, error));
  EXPECT_EQ(error, "Failed to write file: " + path.string());
  EXPECT_EQ(ReadText(path), old);
  // No temporary file is left beside it.
  int entries = 0;
  // Only patch.mvp may be in the folder.
  for (auto& e : fs::directory_iterator(dir)) (void)e, ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(FileIoTest, RewriteKeepsPermissionsAndFollowsLinks) {
  const auto real = dir / "real.json";
  ASSERT_TRUE(WriteJsonFile(real, nlohmann::json{{"v", 1}}, error));
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  const auto link = dir / "link.json";
  fs::create_symlink(real, link);
  // The owner-only permissions set above must survive a rewrite made through the link.
  ASSERT_TRUE(WriteJsonFile(link, nlohmann::json{{"v", 2}}, error)) << error;
  EXPECT_TRUE(fs::is_symlink(link));
  // The link stays a link and its target gets the new content, so the write went through the link
  // instead of replacing it.
  EXPECT_EQ(ReadText(real), "{\n  \"v\": 2\n}\n");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(FileIoTest, WriteErrorsNameThePath) {
  const auto blocker = dir / "plain";
  std::ofstream(blocker) << "x";
  const uint8_t b = 1;
  // A plain file stands where a folder is needed, so making the folder chain fails, and the
  // message names the first folder that could not be made.
  EXPECT_FALSE(WriteFileBytes(blocker / "sub" / "f.bin", &b, 1, error));
  EXPECT_EQ(error, "Failed to create destination folder: " + (blocker / "sub").string());
  EXPECT_FALSE(WriteFileBytes(dir, &b, 1, error));  // a folder is no file
  EXPECT_EQ(error, "Failed to open file for writing: " + dir.string());
}

TEST_F(FileIoTest, JsonIsWrittenSortedIndentedWithFinalNewline) {
  const auto path = dir / "doc.json";
  // Keys come in the order b, a, t. The written text sorts them to a, b, t, indents by two spaces,
  // keeps é as raw UTF-8 bytes rather than an escape, and ends in a newline.
  const nlohmann::json value = nlohmann::json::parse(R"({"b":1,"a":{"c":[1,2]},"t":"é"})");
  ASSERT_TRUE(WriteJsonFile(path, value, error));
  EXPECT_EQ(
      ReadText(path),
      "{\n  \"a\": {\n    \"c\": [\n      1,\n      2\n    ]\n  },\n  \"b\": 1,\n  \"t\": \"\xc3\xa9\"\n}\n");
  nlohmann::json back;
  ASSERT_TRUE(ReadJsonFile(path, back, error));
  EXPECT_EQ(back, value);
}

TEST_F(FileIoTest, JsonParseFailures) {
  const std::pair<const char*, const char*> cases[] = {
      {"trailing.json", "{} word"}, {"comment.json", "{ /* c */ }"}, {"syntax.json", "{\"a\":}"}};
  for (const auto& [name, text] : cases) {
    const auto path = dir / name;
    std::ofstream(path) << text;
    nlohmann::json out;
    EXPECT_FALSE(ReadJsonFile(path, out, error)) << name;
    EXPECT_EQ(error, "Failed to parse JSON: " + path.string());
  }
  nlohmann::json out;
  EXPECT_FALSE(ReadJsonFile(dir / "none.json", out, error));
  EXPECT_EQ(error, "Failed to open file: " + (dir / "none.json").string());
}

TEST(JsonUtil, MembersOfTheRightTypeOrFallback) {
  const auto v = nlohmann::json::parse(R"({"a":5,"s":"text","o":{"k":1}})");
  // A member of the wrong type gives the fallback just as a missing one does, and so does a value
  // that is not an object.
  EXPECT_EQ(JsonStringMember(v, "a", "x"), "x");
  EXPECT_EQ(JsonStringMember(v, "s", "x"), "text");
  EXPECT_EQ(JsonStringMember(nlohmann::json::array(), "s", "fb"), "fb");
  EXPECT_EQ(JsonObjectMember(v, "o"), nlohmann::json::parse(R"({"k":1})"));
  EXPECT_EQ(JsonObjectMember(v, "a"), nlohmann::json::object());
  EXPECT_EQ(JsonObjectMember(nlohmann::json(3), "o"), nlohmann::json::object());
}

TEST(Paths, Utf8ConversionsRoundTrip) {
  const std::string name = "Pr\xc3\xa9sets/\xe6\x97\xa5\xe6\x9c\xac.mvp";
  EXPECT_EQ(PathToUtf8(PathFromUtf8(name)), name);
  // The four-byte UTF-8 sequence becomes a surrogate pair in the UTF-16 result.
  EXPECT_EQ(Utf8ToWide("A\xc3\xa9\xf0\x9f\x8e\xb9"), std::u16string(u"A\u00e9\U0001F3B9"));
  // Conversion stops at the embedded NUL, giving only "ab".
  EXPECT_EQ(Utf8ToWide(std::string("ab\0cd", 5)), u"ab");
  EXPECT_EQ(Utf8ToWide("bad\xff"), u"");
  EXPECT_EQ(Utf8ToWide("\xc0\x80"), u"");  // overlong
  EXPECT_EQ(Utf8ToWide(""), u"");
}

}  // namespace
