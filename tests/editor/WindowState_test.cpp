// The remembered editor size: what a file seeds (clamped, refused when not whole integers), the
// quiet period before a write, the watch after a page request, a forced write, a folder that
// cannot be written (retried each second, logged at most 100 times), and a plug-in's writes on
// its worker.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#include "editor/WindowState.h"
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

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

void WriteFile(const std::string& text) {
  std::filesystem::create_directories(WindowState::FilePath().parent_path());
  std::ofstream(WindowState::FilePath(), std::ios::binary) << text;
}

TEST(WindowState, FileSeedsAClampedSizeOrIsRefused) {
  struct Case {
    const char* content;
    std::optional<EditorSize> seeded;
    const char* logged;
  };
  const Case cases[] = {
      {R"({"editorWidth":500,"editorHeight":300})", EditorSize{910, 650},
       "seeded new-instance editor size 910x650"},
      {R"({"editorWidth":1300,"editorHeight":900})", EditorSize{1300, 900},
       "seeded new-instance editor size 1300x900"},
      {R"({"editorWidth":99999999999,"editorHeight":-5})", EditorSize{100000, 650}, "size 100000x650"},
      {R"({"editorWidth":1180.5,"editorHeight":760})", std::nullopt,
       "missing/invalid size keys, using default"},
      {R"({"editorWidth":1180})", std::nullopt, "missing/invalid size keys, using default"},
      {R"({"editorWidth":"1180","editorHeight":760})", std::nullopt,
       "missing/invalid size keys, using default"},
      {R"([1180,760])", std::nullopt, "WindowState: load failed/invalid ()"},
      {R"({"editorWidth":)", std::nullopt, "WindowState: load failed/invalid (Failed to parse JSON: "},
  };
  for (const Case& c : cases) {
    WriteFile(c.content);
    WindowState state([] { return std::int64_t(0); });
    EXPECT_EQ(state.Load(), c.seeded) << c.content;
    EXPECT_NE(Log().find(c.logged), std::string::npos) << c.logged << "\n" << Log();
  }
  std::filesystem::remove(WindowState::FilePath());
  WindowState fresh;
  EXPECT_FALSE(fresh.Load());
  EXPECT_EQ(fresh.SavedSize(), (EditorSize{1180, 760}));
  EXPECT_NE(Log().find("window-state.json not found, using default editor size"), std::string::npos);
}

TEST(WindowState, ADragIsWrittenOnce400MsAfterItStops) {
  std::int64_t now = 1000;
  WindowState state([&] { return now; });
  state.Load();
  // Two seconds of dragging, a new size every 20 ms tick.
  for (int t = 0; t < 2000; t += 20) {
    now = 1000 + t;
    state.RecordEditorSize(1180 + t / 20, 760);
    state.Save(false);
    EXPECT_FALSE(std::filesystem::exists(WindowState::FilePath())) << t;
  }
  const std::int64_t stopped = now;
  while (now < stopped + 399) {
    now += 1;
    state.Save(false);
  }
  EXPECT_FALSE(std::filesystem::exists(WindowState::FilePath()));
  now = stopped + 400;
  state.Save(false);
  EXPECT_EQ(Read(WindowState::FilePath()), "{\n  \"editorHeight\": 760,\n  \"editorWidth\": 1279\n}\n");
  EXPECT_EQ(Count(Log(), "WindowState: saved editor size 1279x760 to "), 1);
  now += 5000;
  state.Save(false);
  state.RecordEditorSize(1279, 760);  // the saved size again: nothing pending
  EXPECT_FALSE(state.SavePending());
  EXPECT_EQ(Count(Log(), "WindowState: saved editor size"), 1);
}

TEST(WindowState, BackToTheSavedSizeWritesNothing) {
  std::int64_t now = 0;
  WindowState state([&] { return now; });
  state.Load();
  state.RecordEditorSize(1300, 800);
  state.RecordEditorSize(1180, 760);
  now = 1000;
  state.Save(false);
  EXPECT_FALSE(state.SavePending());
  EXPECT_FALSE(std::filesystem::exists(WindowState::FilePath()));
  state.RecordEditorSize(0, 800);
  state.RecordEditorSize(800, -1);
  EXPECT_FALSE(state.SavePending());
}

TEST(WindowState, TheWatchRecordsTheWindowForOneSecond) {
  std::int64_t now = 0;
  WindowState state([&] { return now; });
  state.Load();
  std::optional<EditorSize> window = EditorSize{1180, 760};
  const auto read = [&] { return window; };
  state.PollEditorSize(read);  // no watch: nothing read
  state.WatchEditorSize(read);
  EXPECT_TRUE(state.Watching());
  EXPECT_FALSE(state.SavePending());
  now = 500;
  window = EditorSize{1250, 800};
  state.PollEditorSize(read);
  EXPECT_EQ(state.PendingSize(), (EditorSize{1250, 800}));
  now = 1000;
  window = std::nullopt;  // minimised: nothing recorded
  state.PollEditorSize(read);
  EXPECT_TRUE(state.Watching());
  now = 1001;
  window = EditorSize{1400, 900};
  state.PollEditorSize(read);
  EXPECT_FALSE(state.Watching());
  EXPECT_EQ(state.PendingSize(), (EditorSize{1250, 800}));
  state.Save(true);  // at once, as the editor closes
  EXPECT_EQ(Read(WindowState::FilePath()), "{\n  \"editorHeight\": 800,\n  \"editorWidth\": 1250\n}\n");
}

TEST(WindowState, AnUnwritableFolderIsRetriedEachSecondAndLoggedAtMost100Times) {
  // The settings folder is a file: nothing can be written below it (root ignores permissions).
  const auto folder = WindowState::FilePath().parent_path();
  std::filesystem::create_directories(folder.parent_path());
  std::ofstream(folder) << "x";
  std::int64_t now = 0;
  WindowState state([&] { return now; });
  state.RecordEditorSize(1300, 800);
  now = 400;
  state.Save(false);
  EXPECT_EQ(Count(Log(), "WindowState: save failed ("), 1);
  now = 1399;
  state.Save(false);
  EXPECT_EQ(Count(Log(), "WindowState: save failed ("), 1) << "not before a second has passed";
  now = 1400;
  state.Save(false);
  EXPECT_EQ(Count(Log(), "WindowState: save failed ("), 2);
  for (int i = 0; i < 150; ++i) {
    now += 1000;
    state.Save(false);
  }
  EXPECT_TRUE(state.SavePending());
  EXPECT_EQ(Count(Log(), "WindowState: save failed ("), 100);
  std::filesystem::remove(folder);
  now += 1000;
  state.Save(false);
  EXPECT_FALSE(state.SavePending());
  EXPECT_NE(Read(WindowState::FilePath()).find("\"editorWidth\": 1300"), std::string::npos);
}

// Waits up to 30 s for `done`, which the worker makes true.
bool Eventually(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

std::string SizeText(int width, int height) {
  return "{\n  \"editorHeight\": " + std::to_string(height) +
         ",\n  \"editorWidth\": " + std::to_string(width) + "\n}\n";
}

// A plug-in's host thread and idle tick never write the file: the worker does, the newest size
// handed over, once. A write it could not make is retried a second later from the tick, and a
// size still waiting when the worker goes is written by FinishWrites.
TEST(WindowState, AWorkerWritesTheNewestSizeRetriesAFailureAndFinishWritesTheRest) {
  const auto file = WindowState::FilePath();
  const int savedBefore = Count(Log(), "WindowState: saved editor size");
  const int failedBefore = Count(Log(), "WindowState: save failed (");
  std::int64_t now = 0;
  WindowState state([&] { return now; });
  auto worker = std::make_unique<BackgroundWorker>();
  state.WriteOn(worker.get());
  std::promise<void> gate;
  worker->Post([opened = gate.get_future().share()] { opened.wait(); });  // the worker is busy
  state.RecordEditorSize(1300, 800);
  now = 400;
  state.Save(false);
  state.RecordEditorSize(1310, 800);
  state.Save(true);  // the editor closes
  EXPECT_FALSE(state.SavePending());
  EXPECT_FALSE(std::filesystem::exists(file)) << "written on the caller's thread";
  gate.set_value();
  EXPECT_TRUE(Eventually([&] { return Read(file) == SizeText(1310, 800); }));
  worker.reset();  // joined: every job it began is over
  EXPECT_EQ(Count(Log(), "WindowState: saved editor size") - savedBefore, 1) << "the older size written too";

  // The settings folder is a file: the worker's write fails and comes back to the tick.
  worker = std::make_unique<BackgroundWorker>();
  state.WriteOn(worker.get());
  const auto folder = file.parent_path();
  std::filesystem::remove_all(folder);
  std::ofstream(folder) << "x";
  state.RecordEditorSize(1320, 800);
  state.Save(true);
  EXPECT_TRUE(Eventually([&] { return Count(Log(), "WindowState: save failed (") - failedBefore == 1; }));
  state.Save(false);  // the next tick
  EXPECT_TRUE(state.SavePending()) << "the failed size waits again";
  EXPECT_EQ(state.PendingSize(), (EditorSize{1320, 800}));
  std::filesystem::remove(folder);
  now += 999;
  state.Save(false);
  EXPECT_TRUE(state.SavePending()) << "retried before a second has passed";
  now += 1;
  state.Save(false);
  EXPECT_FALSE(state.SavePending());
  EXPECT_TRUE(Eventually([&] { return Read(file) == SizeText(1320, 800); }));

  // Its jobs not begun are dropped when it goes: the waiting size is written all the same.
  worker->Post([w = worker.get()] {
    while (!w->Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  state.RecordEditorSize(1330, 810);
  state.Save(true);
  worker.reset();
  EXPECT_EQ(Read(file), SizeText(1320, 800));
  state.FinishWrites();
  EXPECT_EQ(Read(file), SizeText(1330, 810));
  // From now on on the caller's thread.
  state.RecordEditorSize(1340, 820);
  state.Save(true);
  EXPECT_EQ(Read(file), SizeText(1340, 820));
}

}  // namespace
}  // namespace mv7::editor
