// The page's preferences: the language seeded from the locale when there is no file, what a
// file holds (object, other JSON, damage), saving with sorted members, malformed payloads, and
// the knob mode read from the held text; writes handed to a worker.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#include "common/TestEnv.h"
#include "editor/UIPrefs.h"
#include "support/BackgroundWorker.h"
#include "support/Logger.h"

namespace mv7::editor {
namespace {

std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Log() { return Read(std::filesystem::path(Logger::TempFolder()) / "morva7.log"); }

void Locale(const char* all, const char* messages, const char* lang) {
  for (auto [name, value] : {std::pair{"LC_ALL", all}, {"LC_MESSAGES", messages}, {"LANG", lang}}) {
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
}

TEST(UIPrefs, LanguageComesFromTheFirstLocaleVariableSet) {
  struct Case {
    const char *all, *messages, *lang, *expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, "ja_JP.UTF-8", "ja"},
      {nullptr, nullptr, "JA_jp", "ja"},
      {nullptr, nullptr, "Ja", "ja"},
      {nullptr, nullptr, "en_US.UTF-8", "en"},
      {nullptr, nullptr, "C", "en"},
      {nullptr, nullptr, nullptr, "en"},
      {nullptr, nullptr, "j", "en"},
      {"", "", "ja_JP", "ja"},
      {"de_DE", nullptr, "ja_JP", "en"},
      {nullptr, "ja_JP", "en_US", "ja"},
      {"ja", "en", "en", "ja"},
  };
  for (const Case& c : cases) {
    Locale(c.all, c.messages, c.lang);
    EXPECT_EQ(GetOsUiLanguage(), c.expected)
        << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
  }
}

TEST(UIPrefs, WithoutAFileTheLanguageIsSeededAndNothingIsWritten) {
  Locale(nullptr, nullptr, "ja_JP.UTF-8");
  UIPrefs prefs;
  prefs.Load();
  EXPECT_EQ(prefs.Text(), R"({"lang":"ja"})");
  EXPECT_EQ(prefs.ReadKnobMode(), 2);
  EXPECT_FALSE(std::filesystem::exists(UIPrefs::FilePath()));
  EXPECT_NE(Log().find("preferences.json not found, seeding lang=ja from OS locale"), std::string::npos);
}

TEST(UIPrefs, AFileIsHeldCompactOnlyWhenItIsAnObject) {
  const auto file = UIPrefs::FilePath();
  std::filesystem::create_directories(file.parent_path());
  struct Case {
    const char* content;
    const char* held;
    const char* logged;
  };
  const Case cases[] = {
      {"{\n  \"lang\": \"en\",\n  \"a\": \"\xC3\xA4\"\n}\n", "{\"a\":\"\xC3\xA4\",\"lang\":\"en\"}",
       "UIPrefs: loaded 22 bytes"},
      {"[1,2]", "", "is not a JSON object, ignoring"},
      {"{\"lang\":", "", "UIPrefs: load failed ("},
  };
  for (const Case& c : cases) {
    std::ofstream(file, std::ios::binary) << c.content;
    UIPrefs prefs;
    prefs.Load();
    EXPECT_EQ(prefs.Text(), c.held) << c.content;
    EXPECT_NE(Log().find(c.logged), std::string::npos) << c.logged;
  }
}

TEST(UIPrefs, SavingWritesSortedMembersAndMalformedPayloadsChangeNothing) {
  UIPrefs prefs;
  prefs.Save(R"({"lang":"en","knobMode":"pickup","tour":{"b":1,"a":2}})");
  EXPECT_EQ(prefs.Text(), R"({"knobMode":"pickup","lang":"en","tour":{"a":2,"b":1}})");
  const std::string written = Read(UIPrefs::FilePath());
  EXPECT_EQ(written,
            "{\n  \"knobMode\": \"pickup\",\n  \"lang\": \"en\",\n  \"tour\": {\n    \"a\": 2,\n    \"b\": "
            "1\n  }\n}\n");
  EXPECT_EQ(prefs.ReadKnobMode(), 1);

  for (const char* bad : {"[1,2]", "\"x\"", "{", "12", "{\"a\":\"\xFF\"}"}) {
    prefs.Save(bad);
    EXPECT_EQ(prefs.Text(), R"({"knobMode":"pickup","lang":"en","tour":{"a":2,"b":1}})") << bad;
  }
  EXPECT_EQ(Read(UIPrefs::FilePath()), written);
  EXPECT_NE(Log().find("UIPrefs: ignoring malformed payload (5 bytes)"), std::string::npos);
  std::string deep(100, '[');
  prefs.Save(deep + std::string(100, ']'));
  EXPECT_EQ(Read(UIPrefs::FilePath()), written);
}

TEST(UIPrefs, AFailedWriteKeepsTheNewTextForThePage) {
  // The settings folder is a file: no preferences can be written below it.
  const auto folder = UIPrefs::FilePath().parent_path();
  std::filesystem::create_directories(folder.parent_path());
  std::ofstream(folder) << "x";
  UIPrefs prefs;
  prefs.Save(R"({"lang":"ja"})");
  EXPECT_EQ(prefs.Text(), R"({"lang":"ja"})");
  EXPECT_NE(Log().find("UIPrefs: save failed ("), std::string::npos);
}

int CountIn(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A plug-in's host thread never writes the file: the worker does, the newest of the objects
// that waited, once; one still waiting when the worker goes is written by FinishWrites.
TEST(UIPrefs, AWorkerWritesTheNewestWaitingObjectAndFinishWritesTheRest) {
  const auto file = UIPrefs::FilePath();
  UIPrefs prefs;
  {
    auto worker = std::make_unique<BackgroundWorker>();
    std::promise<void> gate;
    worker->Post([opened = gate.get_future().share()] { opened.wait(); });  // the worker is busy
    prefs.WriteOn(worker.get());
    prefs.Save(R"({"lang":"en"})");
    prefs.Save(R"({"lang":"ja"})");
    EXPECT_EQ(prefs.Text(), R"({"lang":"ja"})");
    EXPECT_FALSE(std::filesystem::exists(file)) << "written on the caller's thread";
    gate.set_value();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Read(file) != "{\n  \"lang\": \"ja\"\n}\n" && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(Read(file), "{\n  \"lang\": \"ja\"\n}\n");
    worker.reset();  // joined: every job it began is over
    EXPECT_EQ(CountIn(Log(), "UIPrefs: saved"), 1) << "the older object written too";

    // Its jobs not begun are dropped when it goes: the waiting object is written all the same.
    worker = std::make_unique<BackgroundWorker>();
    // Busy until the worker is going: the write behind it is never begun.
    worker->Post([w = worker.get()] {
      while (!w->Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    prefs.WriteOn(worker.get());
    prefs.Save(R"({"lang":"en","knobMode":"jump"})");
    worker.reset();
    EXPECT_EQ(CountIn(Log(), "UIPrefs: saved"), 1);
  }
  prefs.FinishWrites();
  EXPECT_EQ(Read(file), "{\n  \"knobMode\": \"jump\",\n  \"lang\": \"en\"\n}\n");
  // From now on on the caller's thread.
  prefs.Save(R"({"lang":"ja"})");
  EXPECT_EQ(Read(file), "{\n  \"lang\": \"ja\"\n}\n");
}

TEST(UIPrefs, KnobModeFromTheHeldText) {
  const std::pair<const char*, int> cases[] = {
      {R"({"knobMode":"jump"})", 0}, {R"({"knobMode":"pickup"})", 1}, {R"({"knobMode":"scaling"})", 2},
      {R"({"knobMode":"Jump"})", 2}, {R"({"knobMode":1})", 2},        {R"({"lang":"en"})", 2},
  };
  for (const auto& [text, mode] : cases) {
    UIPrefs prefs;
    prefs.Save(text);
    EXPECT_EQ(prefs.ReadKnobMode(), mode) << text;
  }
  UIPrefs cleared;
  cleared.Save(R"({"knobMode":"jump"})");
  cleared.Clear();
  EXPECT_EQ(cleared.Text(), "");
  EXPECT_EQ(cleared.ReadKnobMode(), 2);
  EXPECT_NE(Log().find("UIPrefs: knobMode=2"), std::string::npos);
}

}  // namespace
}  // namespace mv7::editor
