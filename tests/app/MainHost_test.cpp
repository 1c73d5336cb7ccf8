// The application host as the main window and the Preferences dialog see it (fake devices, the
// real plug-in): the editor's size and limits, the editor's own resize requests reaching the
// window while it is open, the devices as the dialog lists them, and the host going with it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>

#include "app/MainHost.h"
#include "app/MainWindow.h"
#include "common/TestEnv.h"
#include "editor/AppMessageTags.h"
#include "editor/WindowState.h"
#include "platform/fakes/AppWindowFake.h"
#include "platform/fakes/DialogsFake.h"
#include "platform/fakes/FakeAudioDevices.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/ManualUiLoop.h"
#include "plugin/Morva7.h"

using mv7::app::IPlugAPPHost;
using mv7::app::MainHost;
using mv7::platform::LogicalSize;
using mv7::platform::PrefsCombo;

namespace {

struct MainHostTest : ::testing::Test {
  mv7::platform::ManualUiLoop loop;
  mv7::platform::FakeAudioSystem audio;
  mv7::platform::FakeMidiPorts midi;
  mv7::platform::DialogsFake dialogs;
  std::unique_ptr<MainHost> main;
  bool noIo = false;  // started with --no-io

  void SetUp() override {
    audio.SetDevices(0, {{"Fake:Speakers", 0, 2, false, true, {44100, 48000}},
                         {"Fake:Microphone", 2, 0, true, false, {44100, 48000, 96000}}});
    audio.SetDevices(1, {{"system", 2, 2, true, true, {48000}}});
    mv7::app::AppServices s;
    s.uiLoop = &loop;
    s.makeAudio = [this](int driver) { return audio.MakeDevices(driver); };
    s.midi = &midi;
    s.dialogs = &dialogs;
    s.settingsIniPath = mv7::test::MakeTempDir("config") / "settings.ini";
    IPlugAPPHost* host = IPlugAPPHost::Create(s);
    main = std::make_unique<MainHost>(*host,
                                      std::vector<mv7::app::AudioDriverChoice>{{"Desktop"}, {"JACK", true}});
    host->SetNoIO(noIo);
    host->StartUp();
  }
};

// A screen smaller than the user's editor: window-state.json holds the user's 1180 x 760.
struct SmallScreenTest : MainHostTest {
  static constexpr const char* kUsersSize = "{\"editorHeight\":760,\"editorWidth\":1180}";
  mv7::platform::AppWindowFake window;
  std::unique_ptr<mv7::app::MainWindow> mainWindow;

  void SetUp() override {
    const auto file = mv7::editor::WindowState::FilePath();
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << kUsersSize;
    MainHostTest::SetUp();
  }
  void TearDown() override {
    if (mainWindow) mainWindow->Close();
  }
  void Open(LogicalSize room, double scale) {
    window.SetRoom(room);
    window.MoveToScale(scale);
    mainWindow =
        std::make_unique<mv7::app::MainWindow>(window, dialogs, loop, *main, std::filesystem::path{}, [] {});
    mainWindow->Open();
  }
  // The page's grip asks for a size.
  static void PageAsks(int width, int height) {
    std::uint8_t bytes[8];
    for (int i = 0; i < 4; ++i) {
      bytes[i] = std::uint8_t(unsigned(width) >> (8 * i));
      bytes[4 + i] = std::uint8_t(unsigned(height) >> (8 * i));
    }
    IPlugAPPHost::Instance()->Plugin().OnMessage(mv7::editor::kResizeEditorTag, -1, 8, bytes);
  }
  static mv7::editor::WindowState& WindowState() {
    return IPlugAPPHost::Instance()->App().Plugin<mv7::plugin::Morva7>().EditorWindowState();
  }
  static std::string Saved() {
    std::ifstream in(mv7::editor::WindowState::FilePath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // What window-state.json holds once the editor has closed (a size waiting is written then).
  std::string SavedAfterClose() {
    mainWindow->Close();
    return Saved();
  }
};

}  // namespace

// 1920 x 1200 at scale 2: the work area is smaller than the editor's minimum. The window asks
// for no more than the room, and the sizes the screen imposes (the cut, a window manager's
// clamp) leave the user's size in window-state.json.
TEST_F(SmallScreenTest, AWindowOnAScreenSmallerThanTheEditorFitsAndKeepsTheUsersSize) {
  Open({960, 570}, 2.0);
  EXPECT_EQ(window.MinimumLimit(), (LogicalSize{910, 570}));
  EXPECT_LE(window.LargestRequest().width, 960);
  EXPECT_LE(window.LargestRequest().height, 570);
  window.Impose(window.EditorAreaSize());  // the window took the size asked for
  window.Impose({959, 570});               // a window manager's clamp
  EXPECT_FALSE(WindowState().SavePending());
  EXPECT_LE(window.LargestRequest().height, 570) << "the editor does not ask for its own size back";
  EXPECT_EQ(main->EditorSize(), (LogicalSize{959, 570})) << "the editor follows the window";
  PageAsks(940, 560);  // the grip, under the editor's minimum: the screen's size still
  window.Impose({940, 560});
  EXPECT_EQ(SavedAfterClose(), kUsersSize);
}

// A screen with room for the minimum but not for the user's size: the cut is not remembered;
// a size the user drags the grip to afterwards is.
TEST_F(SmallScreenTest, AfterACutToTheScreenTheGripsSizeIsRemembered) {
  Open({1280, 695}, 1.0);
  EXPECT_EQ(window.EditorAreaSize(), (LogicalSize{1180, 695}));
  window.Impose({1180, 695});
  EXPECT_FALSE(WindowState().SavePending());
  EXPECT_FALSE(WindowState().Watching());
  PageAsks(1000, 690);
  EXPECT_EQ(window.EditorAreaSize(), (LogicalSize{1000, 690}));
  window.Impose({1000, 690});
  EXPECT_EQ(SavedAfterClose(), "{\n  \"editorHeight\": 690,\n  \"editorWidth\": 1000\n}\n");
}

TEST_F(MainHostTest, EditorSizeAndLimitsComeFromThePlugin) {
  EXPECT_EQ(main->EditorSize(), (LogicalSize{1180, 760}));
  EXPECT_EQ(main->EditorMinSize(), (LogicalSize{910, 650}));
  EXPECT_EQ(main->EditorMaxSize(), (LogicalSize{100000, 100000}));
  EXPECT_TRUE(main->HostMayResize());
}

TEST_F(MainHostTest, EditorResizeRequestsReachTheWindowOnlyWhileItIsOpen) {
  mv7::platform::AppWindowFake window;
  main->OpenEditor(window);
  EXPECT_TRUE(IPlugAPPHost::Instance()->App().EditorResize(1000, 700));
  EXPECT_EQ(window.EditorAreaSize(), (LogicalSize{1000, 700}));
  main->CloseEditor();
  IPlugAPPHost::Instance()->App().EditorResize(1100, 720);
  EXPECT_EQ(window.EditorAreaSize(), (LogicalSize{1000, 700}));
}

TEST_F(MainHostTest, PreferencesListTheHostsDevices) {
  const auto inputs = main->InputDevices();
  const auto outputs = main->OutputDevices();
  ASSERT_EQ(inputs.size(), 1u);
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(inputs[0].name, "Microphone");  // the text after the first ':'
  EXPECT_EQ(inputs[0].inputChannels, 2);
  EXPECT_EQ(outputs[0].name, "Speakers");
  EXPECT_EQ(outputs[0].sampleRates, (std::vector<int>{44100, 48000}));

  mv7::app::PreferencesModel model(*main, dialogs);
  EXPECT_EQ(model.Combo(PrefsCombo::kDriver).items, (std::vector<std::string>{"Desktop", "JACK"}));
  EXPECT_EQ(model.Combo(PrefsCombo::kSampleRate).items, (std::vector<std::string>{"44100", "48000"}));
  model.OnComboSelected(PrefsCombo::kDriver, 1);
  EXPECT_EQ(main->Settings().mAudioInDev, "system");
  EXPECT_EQ(main->Settings().mAudioOutDev, "system");
  EXPECT_EQ(model.Combo(PrefsCombo::kSampleRate).items, (std::vector<std::string>{"48000"}));
  EXPECT_EQ(model.Combo(PrefsCombo::kSampleRate).selected, -1);  // 44100 is not offered there
  model.OnComboSelected(PrefsCombo::kSampleRate, 0);
  EXPECT_TRUE(model.OnButton(mv7::platform::PrefsButton::kOk));
  EXPECT_TRUE(main->AudioStreamRunning());
  EXPECT_EQ(main->ActiveSettings().mAudioDriverType, 1);
}

struct NoIoTest : MainHostTest {
  NoIoTest() { noIo = true; }
};

TEST_F(NoIoTest, PreferencesSayWhyTheDeviceListsAreEmpty) {
  mv7::app::PreferencesModel model(*main, dialogs);
  EXPECT_TRUE(model.Combo(PrefsCombo::kOutputDevice).items.empty());
  EXPECT_TRUE(model.MidiInputs().empty());
  EXPECT_EQ(model.StatusText(), mv7::app::kNoIoStatus);
  EXPECT_NE(model.StatusText().find("--no-io"), std::string::npos);
}

TEST_F(MainHostTest, ThePagesWordThatItDrewReachesTheWindowThroughThePlugin) {
  int drawn = 0;
  main->WatchFirstFrame([&] { ++drawn; });
  const std::string marks = R"({"complete":1,"frame":2})";
  auto& plugin = IPlugAPPHost::Instance()->Plugin();
  EXPECT_TRUE(plugin.OnMessage(mv7::editor::kFirstFrameTag, -1, int(marks.size()), marks.data()));
  EXPECT_TRUE(plugin.OnMessage(mv7::editor::kFirstFrameTag, -1, 0, nullptr)) << "no marks: still drawn";
  EXPECT_EQ(drawn, 2) << "the window ends its start once itself";
}

TEST_F(MainHostTest, GoingTakesTheHostWithIt) {
  ASSERT_NE(IPlugAPPHost::Instance(), nullptr);
  main.reset();
  EXPECT_EQ(IPlugAPPHost::Instance(), nullptr);
}

TEST(PageStartSteps, TheTimesBetweenTheStartAndNowAreKeptEarliestFirst) {
  using mv7::app::PageStartSteps;
  const auto names = [](const std::string& json) {
    std::string out;
    for (const auto& s : PageStartSteps(json, 1000.0, 900.0))
      out += std::string(s.name) + "@" + std::to_string(int(s.ms)) + ";";
    return out;
  };
  EXPECT_EQ(names(R"({"module":1200,"fonts":1450.5,"render":1600,"state":1500})"),
            "page module running@200;page fonts loaded@450;page has the initial state@500;page first "
            "rendered@600;");
  EXPECT_EQ(names(R"({"module":999,"fonts":1901,"render":"1500","state":null,"other":1200})"), "")
      << "before the start, after now, or not a number";
  EXPECT_EQ(names(R"({"render":1000})"), "page first rendered@0;");
  for (const char* bad : {"", "{}", "[]", "true", "{", "{\"module\":}", "null", "1200"})
    EXPECT_EQ(names(bad), "") << bad;
}

TEST(PageStartSteps, ArbitraryTextGivesStepsInRangeAndNeverAFault) {
  std::mt19937 random(43);
  const std::string pieces[] = {"{",    "}",  "\"module\"", "\"fonts\"", ":", ",",
                                "1200", "-5", "1e400",      "\"x\"",     "[", "]"};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (int i = 0; i < 20000 && std::chrono::steady_clock::now() < deadline; ++i) {
    std::string text;
    for (int k = int(random() % 12); k > 0; --k) text += pieces[random() % std::size(pieces)];
    for (const auto& s : mv7::app::PageStartSteps(text, 1000.0, 900.0)) {
      ASSERT_GE(s.ms, 0.0) << text;
      ASSERT_LE(s.ms, 900.0) << text;
    }
  }
}
