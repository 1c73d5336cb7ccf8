// The line protocol between the plug-in module and its editor program (vst3/editorapp), over a
// socket pair. One message a line: a verb, then its fields, each after one space; a field's
// bytes below 0x21, '%' and 0x7f travel as %XX, so a field never holds a space or a newline.
// Numbers are decimal text ("12", "-3", "1.5"). A line that is too long, has an unknown verb,
// the wrong number of fields, a bad escape or a field that is not the number it must be is
// refused whole with a reason; the side that reads it ends the link.
//
// Module to program: view-create, view-close, start-script, script, load-file, load-html,
// bounds, size, open-uri, clip-set, clip-read, key, file-dialog, message-box, close.
// Program to module: ready, view-created, loaded, page, result, new-window, clip-text,
// file-chosen, uri-opened, log, closed.
// No toolkit here: both sides build it. Tests: tests/vst3/EditorLink_test.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mv7::vst3 {

enum class LinkVerb {
  // module -> program
  kViewCreate,   // opaque(int) developerTools(int) dataFolder
  kViewClose,    //
  kStartScript,  // script
  kScript,       // id(int, 0: no result wanted) script
  kLoadFile,     // path
  kLoadHtml,     // html
  kBounds,       // left top right bottom(int) zoom(number)
  kSize,         // width height(int, device pixels)
  kOpenUri,      // id(int, 0: no answer wanted) uri
  kClipSet,      // text
  kClipRead,     // id(int)
  kKey,          // virtualKey down repeat extended systemKey(int)
  kFileDialog,   // id kind(int) defaultExtension initialFolder fileName title, then name patterns pairs
  kMessageBox,   // icon(int) caption text
  kClose,        //
  // program -> module
  kReady,        // toolkitScale(number) width height(int)
  kViewCreated,  //
  kLoaded,       // ok(int)
  kPage,         // json
  kResult,       // id(int) json
  kNewWindow,    // url
  kClipText,     // id ok(int) text
  kFileChosen,   // id ok(int) path
  kUriOpened,    // id ok(int)
  kLog,          // text
  kClosed,       //
};

inline constexpr std::size_t kMaxLinkLine = 64u << 20;

// The page's background (page/src/theme.ts, colors.background): what the module's window and
// the program's window and web view show until the page paints, so no other colour flashes.
inline constexpr std::uint32_t kPageBackground = 0x606F77;

struct LinkMessage {
  LinkVerb verb = LinkVerb::kClose;
  std::vector<std::string> fields;  // decoded

  long Int(std::size_t i) const;       // a field the parser checked as an integer
  double Number(std::size_t i) const;  // a field the parser checked as a number
};

// The line for a message, newline included. Integer and number fields are passed as text made
// by IntField and NumberField, the one way each kind of number is written.
std::string EncodeLine(LinkVerb verb, const std::vector<std::string>& fields = {});
std::string IntField(long value);
// Fixed notation, up to six decimals, no exponent; a value that is not finite is written as 0.
std::string NumberField(double value);
std::string EncodeField(std::string_view text);
const char* VerbName(LinkVerb verb);

// The program's "ready" with each number brought into its sane range (the parser only checks
// that they are numbers): a toolkit scale of 1 to kMaxToolkitScale, a size of 0 (unknown) or
// 1 to kMaxWindowSide on each side.
inline constexpr float kMaxToolkitScale = 8.0f;
inline constexpr int kMaxWindowSide = 32767;  // X11's coordinates are 16-bit
struct ReadyReport {
  float toolkitScale = 1.0f;
  int width = 0, height = 0;
};
ReadyReport DecodeReady(const LinkMessage& ready);

// One line without its newline; nothing, with a reason, when malformed.
std::optional<LinkMessage> ParseLine(std::string_view line, std::string& reason);

// Bytes as read from the socket, cut into lines. A line past kMaxLinkLine without its end
// is an overflow: the link is broken.
class LineBuffer {
 public:
  explicit LineBuffer(std::size_t maxLine = kMaxLinkLine) : mMaxLine(maxLine) {}
  void Append(const char* data, std::size_t size) { mData.append(data, size); }
  // The next whole line (without its newline); false when none is complete.
  bool Next(std::string& line);
  bool Overflow() const;

 private:
  std::string mData;
  std::size_t mStart = 0;
  std::size_t mScanned = 0;  // mData before this holds no newline past mStart
  std::size_t mMaxLine;
};

}  // namespace mv7::vst3
