/*
 * Drives the logger in a temporary folder named by TMPDIR. The first message moves the previous
 * log aside to the -prev file, then writes an opening banner and timestamped lines, while a logger
 * that never logs touches nothing. Also covers the sink that diverts messages, the temp-folder
 * lookup order, the length cap, and whole lines from two threads. The remaining tests cover a
 * missing folder, a second writer of a live file, separate files per name, and the timestamp
 * formatter.
 */
#include "support/Logger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/TestEnv.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) out.push_back(line);
  return out;
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Every file line begins with [HH:MM:SS.mmm] and a space.
const std::regex kStamp(R"(^\[\d\d:\d\d:\d\d\.\d\d\d\] )");

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own folder as TMPDIR, so the logger's files land there.
    dir = mv7::test::MakeTempDir("log").string();
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  std::string dir;
};

TEST_F(LoggerTest, FirstMessageRotatesAndWritesBannerThenLine) {
  WriteText(dir + "/morva7.log", "last run\n");
  WriteText(dir + "/morva7-prev.log", "run before\n");
  {
    Logger log;
    log.Log("Test: value=%d name=%s", 42, "x");
    EXPECT_EQ(log.Path(), dir + "/morva7.log");
  }
  // The old morva7.log became the -prev file, replacing the older "run before" text.
  EXPECT_EQ(ReadText(dir + "/morva7-prev.log"), "last run\n");
  const auto lines = Lines(ReadText(dir + "/morva7.log"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_search(lines[0], kStamp));
  EXPECT_NE(lines[0].find("] ===== Morva-7 logger opened (" + dir + "/morva7.log) ====="), std::string::npos);
  EXPECT_TRUE(
      std::regex_match(lines[1], std::regex(R"(^\[\d\d:\d\d:\d\d\.\d\d\d\] Test: value=42 name=x$)")));
}

TEST_F(LoggerTest, ALoggerThatNeverLogsTouchesNothing) {
  WriteText(dir + "/morva7.log", "a\n");
  WriteText(dir + "/morva7-prev.log", "b\n");
  { Logger log; }
  EXPECT_EQ(ReadText(dir + "/morva7.log"), "a\n");
  EXPECT_EQ(ReadText(dir + "/morva7-prev.log"), "b\n");
}

// Global so the captureless lambda given to SetSink can reach it.
std::vector<std::string> gSunk;

TEST_F(LoggerTest, WithASinkMessagesGoThereAndTheFileIsLeftAlone) {
  // A helper program's log: its parent keeps the file, which must not move aside.
  WriteText(dir + "/morva7.log", "the parent's\n");
  Logger log;
  Logger::SetSink([](const char* message) { gSunk.emplace_back(message); });
  log.Log("EditorProgram: %d", 7);
  Logger::SetSink(nullptr);
  EXPECT_EQ(gSunk, std::vector<std::string>{"EditorProgram: 7"}) << "without a timestamp";
  EXPECT_EQ(ReadText(dir + "/morva7.log"), "the parent's\n");
  // Diverted messages caused no rotation.
  EXPECT_FALSE(std::filesystem::exists(dir + "/morva7-prev.log"));
  log.Log("back to the file");
  EXPECT_NE(ReadText(dir + "/morva7.log").find("back to the file"), std::string::npos);
}

TEST(LoggerFolder, TmpdirThenTempThenTmpThenSlashTmp) {
  struct Case {
    const char* tmpdir;
    const char* temp;
    const char* tmp;
    const char* expected;
  };
  const Case cases[] = {{"/a", "/b", "/c", "/a"},
                        {nullptr, "/b", "/c", "/b"},
                        {nullptr, nullptr, "/c", "/c"},
                        {nullptr, nullptr, nullptr, "/tmp"},
                        {"", "", "/c", "/c"}};
  for (const auto& c : cases) {
    auto set = [](const char* name, const char* v) { v ? ::setenv(name, v, 1) : ::unsetenv(name); };
    set("TMPDIR", c.tmpdir);
    set("TEMP", c.temp);
    set("TMP", c.tmp);
    EXPECT_EQ(Logger::TempFolder(), c.expected);
  }
}

TEST_F(LoggerTest, LongMessageIsCutAt1023Bytes) {
  const std::string longText(2000, 'q');
  {
    Logger log;
    // Passed through %s so the text is never read as a format.
    log.Log("%s", longText.c_str());
  }
  const auto lines = Lines(ReadText(dir + "/morva7.log"));
  ASSERT_EQ(lines.size(), 2u);
  const auto body = lines[1].substr(lines[1].find("] ") + 2);
  // Only the first 1023 of the 2000 characters remain in the body.
  EXPECT_EQ(body, std::string(1023, 'q'));
}

TEST_F(LoggerTest, TwoThreadsWriteWholeLines) {
  constexpr int kPerThread = 2000;
  {
    Logger log;
    auto writer = [&log](char tag) {
      const std::string filler(200, tag);
      for (int i = 0; i < kPerThread; ++i) log.Log("T%c: %d %s", tag, i, filler.c_str());
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
  }
  const auto lines = Lines(ReadText(dir + "/morva7.log"));
  // One banner plus 2000 lines per thread; a split or merged line would change the count or fail
  // the pattern below.
  ASSERT_EQ(lines.size(), size_t(1 + 2 * kPerThread));
  int next[2] = {0, 0};
  const std::regex line(R"(^\[\d\d:\d\d:\d\d\.\d\d\d\] T([ab]): (\d+) ([ab]+)$)");
  for (size_t i = 1; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, line)) << lines[i].substr(0, 80);
    const int t = m[1].str()[0] - 'a';
    // t is 0 for thread a and 1 for thread b, indexing next.
    EXPECT_EQ(std::stoi(m[2].str()), next[t]++);  // each thread's lines in its own order
    EXPECT_EQ(m[3].str(), std::string(200, m[1].str()[0]));
  }
}

TEST_F(LoggerTest, MissingFolderDropsMessagesUntilItExists) {
  const std::string later = dir + "/later";
  ::setenv("TMPDIR", later.c_str(), 1);
  Logger log;
  // The folder does not exist yet, so the message is dropped and nothing creates the folder.
  log.Log("Test: dropped");
  EXPECT_FALSE(std::ifstream(later + "/morva7.log").good());
  std::filesystem::create_directories(later);
  log.Log("Test: kept");
  const auto lines = Lines(ReadText(later + "/morva7.log"));
  ASSERT_EQ(lines.size(), 2u);
  // The banner is written together with the first message that is kept.
  EXPECT_NE(lines[0].find("logger opened"), std::string::npos);
  EXPECT_NE(lines[1].find("] Test: kept"), std::string::npos);
}

// Two writers of one name (two modules, or a host and a scanner): the second appends to the
// first's live file and moves nothing aside; each keeps writing whole lines into it.
TEST_F(LoggerTest, ASecondWriterAppendsToALiveLogAndMovesNothing) {
  WriteText(dir + "/morva7.log", "last run\n");
  // Held in an optional so the first writer can be closed and a new one opened later in the test.
  std::optional<Logger> first(std::in_place);
  first->Log("A: one");
  {
    Logger second;
    second.Log("B: one");
    first->Log("A: two");
  }
  first->Log("A: three");
  EXPECT_EQ(ReadText(dir + "/morva7-prev.log"), "last run\n") << "moved aside once, by the first writer";
  const auto lines = Lines(ReadText(dir + "/morva7.log"));
  std::vector<std::string> bodies;
  for (const auto& line : lines) {
    EXPECT_TRUE(std::regex_search(line, kStamp)) << line;
    bodies.push_back(line.substr(line.find("] ") + 2));
  }
  // Seven lines: first's banner, A: one, second's banner, second's notice, B: one, A: two, A:
  // three.
  ASSERT_EQ(bodies.size(), 7u) << ReadText(dir + "/morva7.log");
  EXPECT_EQ(bodies[1], "A: one");
  EXPECT_NE(bodies[2].find("logger opened"), std::string::npos);
  EXPECT_NE(bodies[3].find("another writer has this log open"), std::string::npos);
  EXPECT_EQ(bodies[4], "B: one");
  EXPECT_EQ(bodies[5], "A: two");
  EXPECT_EQ(bodies[6], "A: three");

  // Once every writer has gone, the next run moves the file aside as before.
  first.reset();
  // A new logger after all writers closed rotates again, so -prev now holds the run ending in A:
  // three.
  first.emplace();
  first->Log("C: one");
  EXPECT_NE(ReadText(dir + "/morva7-prev.log").find("A: three"), std::string::npos);
}

TEST_F(LoggerTest, EachNameKeepsItsOwnFileAndTheNameIsFixedByTheFirstLine) {
  Logger instrument, effect;
  // Empty names and names that reach outside the folder are refused.
  EXPECT_FALSE(effect.SetName(""));
  EXPECT_FALSE(effect.SetName("../elsewhere"));
  EXPECT_TRUE(effect.SetName("morva7-fx"));
  instrument.Log("I: one");
  effect.Log("E: one");
  instrument.Log("I: two");
  // Once the first line has opened the file, the name can no longer change.
  EXPECT_FALSE(effect.SetName("other")) << "the file is open";
  EXPECT_EQ(effect.Path(), dir + "/morva7-fx.log");
  const auto mine = Lines(ReadText(dir + "/morva7.log"));
  const auto theirs = Lines(ReadText(dir + "/morva7-fx.log"));
  ASSERT_EQ(mine.size(), 3u);
  ASSERT_EQ(theirs.size(), 2u);
  EXPECT_NE(mine[2].find("] I: two"), std::string::npos);
  EXPECT_NE(theirs[1].find("] E: one"), std::string::npos);
  // Neither file had an earlier run, so nothing was moved aside.
  EXPECT_FALSE(std::filesystem::exists(dir + "/morva7-prev.log"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/morva7-fx-prev.log"));
}

TEST(LogTimestamp, FormatAndBound) {
  char buf[64];
  FormatLogTimestamp(buf, sizeof buf);
  EXPECT_TRUE(std::regex_match(buf, std::regex(R"(^\d\d:\d\d:\d\d\.\d\d\d$)"))) << buf;
  char tiny[4];
  FormatLogTimestamp(tiny, sizeof tiny);
  // A four-byte buffer holds three characters and the terminator, so the timestamp is cut to fit.
  EXPECT_EQ(std::string(tiny).size(), 3u);
}

}  // namespace
