// The page loader over the settings folder, and the editor's page through the fake web view.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/TestEnv.h"
#include "page/native/PageLoader.h"
#include "page/native/PageResource.h"
#include "plugin/Morva7.h"
#include "plugin/PluginInstance.h"
#include "plugin/harness/PluginHarness.h"
#include "support/Logger.h"

namespace fs = std::filesystem;
using mv7::page::LoadIndexHtml;
using mv7::page::PageFilePath;
using mv7::page::PageLoadTarget;

namespace {

// Records what the loader hands to its target: paths it loads as files, and whole pages it passes
// as text.
struct Recorded {
  std::vector<std::string> files;
  std::vector<std::string> html;
  // The two callbacks capture this object, so the recorder must outlive any loader call that uses
  // its target.
  PageLoadTarget Target() {
    return {[this](const std::string& p) { files.push_back(p); },
            [this](const std::string& h) { html.push_back(h); }};
  }
};

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Reads the file as raw bytes; a missing file gives an empty string, which makes the comparisons
// below fail instead of throwing.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates the parent folders first, so a test can place a file deep in a fresh temp folder.
void WriteAll(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The loader's diagnostics are checked by searching the logger's file for known phrases.
std::string LogText() { return ReadAll(Logger::Instance().Path()); }

// The trailing non-ASCII bytes make any text-mode or encoding change in the copy show up as a
// mismatch.
const std::string kPage = "<!doctype html><title>Morva-7</title>\xC3\x84\xE2\x82\xAC";

}  // namespace

// The settings folder itself does not exist yet, so the loader has to create both it and its web
// folder before writing.
TEST(PageLoader, MissingWebFolderIsCreatedAndTheFileLoaded) {
  const fs::path settings = mv7::test::MakeTempDir("settings") / "Morva-7";
  Recorded r;
  const auto page = Bytes(kPage);
  LoadIndexHtml(page, settings, r.Target());
  EXPECT_EQ(ReadAll(settings / "web" / "index.html"), kPage);
  // On success the page is loaded by path and never as text.
  EXPECT_EQ(r.files, std::vector<std::string>{(settings / "web" / "index.html").string()});
  EXPECT_TRUE(r.html.empty());
  EXPECT_NE(
      LogText().find("LoadIndexHtml[Release]: embedded RCDATA " + std::to_string(kPage.size()) + " bytes"),
      std::string::npos);
}

// The file's time is set back an hour, so that an unneeded rewrite would show as a changed time.
TEST(PageLoader, IdenticalFileKeepsItsTimeAndOneChangedByteIsRewritten) {
  const fs::path settings = mv7::test::MakeTempDir("settings");
  const fs::path file = PageFilePath(settings);
  const auto page = Bytes(kPage);
  WriteAll(file, kPage);
  const auto old = fs::last_write_time(file) - std::chrono::hours(1);
  fs::last_write_time(file, old);

  Recorded r;
  LoadIndexHtml(page, settings, r.Target());
  EXPECT_EQ(fs::last_write_time(file), old);

  std::string changed = kPage;
  // Flipping one bit keeps the size equal, so the loader must compare contents and not just sizes
  // to see the difference.
  changed[5] ^= 0x01;  // same size, one byte differs
  WriteAll(file, changed);
  fs::last_write_time(file, old);
  LoadIndexHtml(page, settings, r.Target());
  EXPECT_EQ(ReadAll(file), kPage);
  EXPECT_NE(fs::last_write_time(file), old);
  // Both loads report the file path, whether or not the file was rewritten.
  EXPECT_EQ(r.files.size(), 2u);
}

// With no file to write, the loader falls back to the text callback and hands it the whole page
// exactly once.
TEST(PageLoader, UnwritableFolderGivesTheWholePageAsText) {
  // A plain file where the settings folder should be: nothing can be written below it, even
  // for root.
  const fs::path blocker = mv7::test::MakeTempDir("blocked") / "Morva-7";
  WriteAll(blocker, "not a folder");
  Recorded r;
  const auto page = Bytes(kPage);
  LoadIndexHtml(page, blocker, r.Target());
  EXPECT_TRUE(r.files.empty());
  ASSERT_EQ(r.html.size(), 1u);
  EXPECT_EQ(r.html[0], kPage);
  const std::string log = LogText();
  EXPECT_NE(log.find("LoadIndexHtml[Release]: disk extract failed ("), std::string::npos);
  EXPECT_NE(log.find("LoadIndexHtml[Release]: fallback NavigateToString (may fail if >2MB)"),
            std::string::npos);
}

// With an empty embedded page nothing is written, and the bare file name is loaded as is.
TEST(PageLoader, NoEmbeddedPageFallsBackToTheBareName) {
  Recorded r;
  LoadIndexHtml({}, mv7::test::MakeTempDir("settings"), r.Target());
  EXPECT_EQ(r.files, std::vector<std::string>{"index.html"});
  const std::string log = LogText();
  EXPECT_NE(log.find("LoadIndexHtml[Release]: IDR_INDEX_HTML not found in module (rc="), std::string::npos);
  EXPECT_NE(log.find("LoadIndexHtml[Release]: embedded resource path failed, falling back to __FILE__"),
            std::string::npos);
}

// Opens the real editor through the harness and expects the page under the Morva-7 folder of the
// config home the test environment provides.
TEST(EditorPage, TheReadyViewLoadsTheEmbeddedPageFromTheSettingsFolder) {
  const auto embedded = mv7::page::EmbeddedIndexHtml();
  ASSERT_FALSE(embedded.empty()) << "the build embeds the page";
  mv7::test::PluginHarness h(
      [](const iplug::InstanceInfo& info) { return mv7::plugin::CreatePluginInstance(info); });
  h.OpenEditor();
  const fs::path expected = fs::path(std::getenv("XDG_CONFIG_HOME")) / "Morva-7" / "web" / "index.html";
  ASSERT_NE(h.WebViews().Current(), nullptr);
  EXPECT_EQ(h.WebViews().Current()->LoadedFile(), expected);
  const std::string onDisk = ReadAll(expected);
  EXPECT_EQ(onDisk, std::string(embedded.begin(), embedded.end()));
#ifdef MV7_PAGE_DIST
  // Only checked when the build defines where the built page lies.
  EXPECT_EQ(onDisk, ReadAll(MV7_PAGE_DIST)) << "the embedded bytes are the built page";
#endif
}
