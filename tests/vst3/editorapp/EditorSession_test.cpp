// The editor program's session over fakes: the module's lines reach the desktop (links, the
// manual, the clipboard, keys), the dialogs and the web view, and their answers come back as
// lines; the page's own rules (its address only, no downloads) hold in the program.
#include "vst3/editorapp/EditorSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fakes/DesktopFake.h"
#include "platform/fakes/DialogsFake.h"
#include "platform/fakes/FakeWebView.h"

namespace mv7::test {
namespace {

using vst3::LinkVerb;

struct EditorSessionTest : ::testing::Test {
  // Every service points at a member of this fixture, so each test reads what the session did
  // straight from the fakes and from `sizes` and `sent`, and nothing outside the test is touched.
  EditorSessionTest() {
    vst3::EditorSession::Services services;
    services.webViews = &views;
    services.desktop = &desktop;
    services.dialogs = &dialogs;
    services.plug = &plugMarker;
    services.resize = [this](int w, int h) { sizes.emplace_back(w, h); };
    session = std::make_unique<vst3::EditorSession>(services,
                                                    [this](LinkVerb verb, const std::vector<std::string>& f) {
                                                      // Through the wire's own text, as the module would read
                                                      // it.
                                                      std::string line = vst3::EncodeLine(verb, f);
                                                      // EncodeLine's last character is dropped, so `sent`
                                                      // holds bare text such as "uri-opened 4 1" that the
                                                      // expectations compare against.
                                                      line.pop_back();
                                                      sent.push_back(line);
                                                    });
  }
  // Plays one line from the module.
  bool Line(const std::string& text) {
    std::string reason;
    // A line that does not parse fails the test with its reason, and the session is then treated
    // as still running.
    const auto message = vst3::ParseLine(text, reason);
    EXPECT_TRUE(message) << text << ": " << reason;
    // Handle's result tells whether the session goes on; the view test expects false only for
    // "close".
    return message ? session->Handle(*message) : true;
  }
  // Encodes the fields and replays them through the text overload, so each line goes through both
  // EncodeLine and ParseLine as it would on the wire.
  bool Line(LinkVerb verb, const std::vector<std::string>& fields) {
    std::string line = vst3::EncodeLine(verb, fields);
    line.pop_back();
    return Line(line);
  }

  // Only its address matters: it goes in as `plug` and comes back as the key events' window and
  // the web view's parent.
  int plugMarker = 0;
  platform::FakeWebViewFactory views;
  platform::DesktopFake desktop;
  platform::DialogsFake dialogs;
  // Each (w, h) the session passes to `resize`, in order.
  std::vector<std::pair<int, int>> sizes;
  std::vector<std::string> sent;
  std::unique_ptr<vst3::EditorSession> session;
};

TEST_F(EditorSessionTest, AnOpenAskedWithAnIdIsAnsweredWithItsResult) {
  Line(LinkVerb::kOpenUri, {"4", "file:///usr/share/doc/Morva-7-Manual-en.pdf"});
  // The fake desktop now reports a failed open, so request 5 is answered with 0.
  desktop.SetAnswer(false);  // nothing opens PDF files
  Line(LinkVerb::kOpenUri, {"5", "file:///usr/share/doc/Morva-7-Manual-en.pdf"});
  Line(LinkVerb::kOpenUri, {"6", "smb://host/share"});
  // An id of "0" asks for no answer: none of the expected lines carries a 0 id.
  Line(LinkVerb::kOpenUri, {"0", "https://example.org/"});
  EXPECT_EQ(sent, (std::vector<std::string>{"uri-opened 4 1", "uri-opened 5 0", "uri-opened 6 0"}));
}

TEST_F(EditorSessionTest, LinksTheManualTheClipboardAndKeysReachTheDesktop) {
  Line(LinkVerb::kOpenUri, {"0", "https://example.org/a b"});
  Line(LinkVerb::kOpenUri, {"0", "file:///usr/share/doc/Morva-7-Manual-en.pdf"});
  // A script scheme, an unlisted scheme, a bare path and text that starts like a command option
  // are all refused before they reach the desktop.
  for (const char* refused : {"javascript:alert(1)", "smb://host/share", "/etc/passwd", "-x https://a"})
    Line(LinkVerb::kOpenUri, {"0", refused});
  EXPECT_EQ(desktop.Opened(), (std::vector<std::string>{"https://example.org/a b",
                                                        "file:///usr/share/doc/Morva-7-Manual-en.pdf"}));

  Line(LinkVerb::kClipSet, {"two\nlines, 100%"});
  EXPECT_EQ(desktop.Clipboard(), std::optional<std::string>("two\nlines, 100%"));
  // A read is answered only when the desktop answers it, and the answer carries the read's id.
  Line("clip-read 7");
  EXPECT_TRUE(sent.empty()) << "answered when the clipboard answers";
  desktop.AnswerClipboardReads();
  desktop.SetClipboard(std::nullopt);  // a picture: no text
  Line("clip-read 8");
  desktop.AnswerClipboardReads();
  // The text is percent-encoded on the line ("\n" to %0A, space to %20, % to %25), and a clipboard
  // with no text gives a 0 flag and an empty field.
  EXPECT_EQ(sent, (std::vector<std::string>{"clip-text 7 1 two%0Alines,%20100%25", "clip-text 8 0 "}));

  // The second field is the key's down flag and the fourth its extended flag, as the checks on
  // both keys below show.
  Line("key 65 1 0 0 0");
  Line("key 37 0 0 1 0");
  ASSERT_EQ(desktop.Keys().size(), 2u);
  EXPECT_EQ(desktop.Keys()[0].window, &plugMarker) << "sent from the embedded window";
  EXPECT_EQ(desktop.Keys()[0].key.virtualKey, 65);
  EXPECT_TRUE(desktop.Keys()[0].key.down);
  EXPECT_FALSE(desktop.Keys()[1].key.down);
  EXPECT_TRUE(desktop.Keys()[1].key.extended);
}

TEST_F(EditorSessionTest, TheViewFollowsTheModuleAndReportsBack) {
  Line(LinkVerb::kViewCreate, {"1", "0", "/data/web view"});
  platform::FakeWebView* view = views.Current();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Parent(), &plugMarker);
  EXPECT_EQ(view->Options().userDataFolder, "/data/web view");
  view->CompleteCreation();
  Line(LinkVerb::kStartScript, {"window.a = 1;"});
  Line(LinkVerb::kLoadFile, {"/home/u/.config/Morva-7/web/index.html"});
  // The last field becomes the view's zoom, and the other four its pixel bounds.
  Line("bounds 0 0 1180 760 1.500000");
  // A size line is not applied to the view but passed to the host through the resize callback.
  Line("size 1770 1140");
  Line(LinkVerb::kScript, {"0", "SPVFD(1, 0.5)"});
  Line(LinkVerb::kScript, {"12", "probe()"});
  EXPECT_EQ(view->DocumentStartScripts(), std::vector<std::string>{"window.a = 1;"});
  EXPECT_EQ(view->LoadedFile(), "/home/u/.config/Morva-7/web/index.html");
  EXPECT_EQ(view->Bounds(), (platform::PixelRect{0, 0, 1180, 760}));
  EXPECT_DOUBLE_EQ(view->Zoom(), 1.5);
  EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{1770, 1140}}));
  EXPECT_EQ(view->Scripts(), (std::vector<std::string>{"SPVFD(1, 0.5)", "probe()"}));
  // Both scripts get this answer, but only the one sent with id 12 is reported as "result 12 …".
  view->AnswerScripts("\"w=1180\"");
  view->CompleteNavigation(true);
  view->PostFromPage("{\"msg\":\"SPVFUI\",\"paramIdx\":3,\"value\":0.25}");
  view->RequestNewWindow("https://example.org/");
  // Navigation stays on the page's own address; any other address is refused, and a new window is
  // only reported to the module.
  EXPECT_TRUE(view->RequestNavigation("morva7://morva7.example/index.html"));
  EXPECT_FALSE(view->RequestNavigation("https://example.org/"));
  EXPECT_FALSE(view->RequestDownload("application/pdf"));
  EXPECT_EQ(sent, (std::vector<std::string>{"view-created", "result 12 \"w=1180\"", "loaded 1",
                                            "page {\"msg\":\"SPVFUI\",\"paramIdx\":3,\"value\":0.25}",
                                            "new-window https://example.org/"}));
  // Closing the view destroys it; later view lines find no view and are dropped.
  Line("view-close");
  EXPECT_EQ(views.Current(), nullptr);
  Line(LinkVerb::kScript, {"0", "after()"});  // no view: dropped, nothing breaks
  EXPECT_FALSE(Line("close")) << "close ends the session";
}

TEST_F(EditorSessionTest, FileChoosersAnswerWhenClosedAndBoxesNeverWait) {
  dialogs.QueueFileAnswer(std::filesystem::path("/home/u/My Patches/a.mvp"));
  dialogs.QueueFileAnswer(std::nullopt);
  // Fields: id, kind (1 is a save chooser), default extension, folder, file name, title, then
  // pairs of filter name and ';'-separated patterns.
  Line(LinkVerb::kFileDialog,
       {"4", "1", "mvp", "/home/u", "Init.mvp", "Save patch", "Patches", "*.mvp;*.MVP", "All", "*"});
  // Kind 2 is a folder chooser; this one gets the queued empty answer, reported as "file-chosen 5
  // 0 " with no path.
  Line(LinkVerb::kFileDialog, {"5", "2", "", "", "", ""});
  ASSERT_EQ(dialogs.FileRequests().size(), 2u);
  const platform::FileDialogRequest& save = dialogs.FileRequests()[0];
  EXPECT_EQ(save.kind, platform::FileDialogKind::kSaveFile);
  EXPECT_EQ(save.defaultExtension, "mvp");
  EXPECT_EQ(save.initialFolder, "/home/u");
  EXPECT_EQ(save.fileName, "Init.mvp");
  EXPECT_EQ(save.title, "Save patch");
  EXPECT_EQ(save.filters,
            (std::vector<platform::FileFilter>{{"Patches", {"*.mvp", "*.MVP"}}, {"All", {"*"}}}));
  EXPECT_EQ(dialogs.FileRequests()[1].kind, platform::FileDialogKind::kFolder);
  // Kind 2 shows an error icon, and the box goes to Notices, which do not block, so nothing is
  // sent back for it.
  Line(LinkVerb::kMessageBox, {"2", "Error", "The file could not be read"});
  EXPECT_TRUE(dialogs.Messages().empty()) << "a box that waits";
  ASSERT_EQ(dialogs.Notices().size(), 1u);
  EXPECT_EQ(dialogs.Notices()[0].icon, platform::MessageIcon::kError);
  EXPECT_EQ(sent,
            (std::vector<std::string>{"file-chosen 4 1 /home/u/My%20Patches/a.mvp", "file-chosen 5 0 "}));
}

}  // namespace
}  // namespace mv7::test
