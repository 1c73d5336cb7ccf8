/*
 * Implements the line protocol of EditorLink.h. A table gives each verb its name on the wire and
 * the kinds of its fields. EncodeLine writes the name, then each field escaped after one space,
 * into a buffer sized ahead. ParseLine looks up the name, splits on single spaces, decodes the
 * escapes, then checks the field count and the numeric fields. LineBuffer turns bytes appended
 * from the socket into whole lines, remembering how far it has searched. DecodeReady clamps the
 * numbers in a parsed "ready".
 */
#include "vst3/EditorLink.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace mv7::vst3 {
namespace {

struct VerbShape {
  LinkVerb verb;
  const char* name;
  // One letter a field: i an integer, n a number, s text; a trailing '*' allows pairs of text
  // fields after them.
  const char* fields;
};

// ShapeOf looks entries up by verb and ParseLine by name, both with a linear scan; no two entries
// share a name.
constexpr VerbShape kVerbs[] = {
    {LinkVerb::kViewCreate, "view-create", "iis"},
    {LinkVerb::kViewClose, "view-close", ""},
    {LinkVerb::kStartScript, "start-script", "s"},
    {LinkVerb::kScript, "script", "is"},
    {LinkVerb::kLoadFile, "load-file", "s"},
    {LinkVerb::kLoadHtml, "load-html", "s"},
    {LinkVerb::kBounds, "bounds", "iiiin"},
    {LinkVerb::kSize, "size", "ii"},
    {LinkVerb::kOpenUri, "open-uri", "is"},
    {LinkVerb::kClipSet, "clip-set", "s"},
    {LinkVerb::kClipRead, "clip-read", "i"},
    {LinkVerb::kKey, "key", "iiiii"},
    {LinkVerb::kFileDialog, "file-dialog", "iissss*"},
    {LinkVerb::kMessageBox, "message-box", "iss"},
    {LinkVerb::kClose, "close", ""},
    {LinkVerb::kReady, "ready", "nii"},
    {LinkVerb::kViewCreated, "view-created", ""},
    {LinkVerb::kLoaded, "loaded", "i"},
    {LinkVerb::kPage, "page", "s"},
    {LinkVerb::kResult, "result", "is"},
    {LinkVerb::kNewWindow, "new-window", "s"},
    {LinkVerb::kClipText, "clip-text", "iis"},
    {LinkVerb::kFileChosen, "file-chosen", "iis"},
    {LinkVerb::kUriOpened, "uri-opened", "ii"},
    {LinkVerb::kLog, "log", "s"},
    {LinkVerb::kClosed, "closed", ""},
};

const VerbShape& ShapeOf(LinkVerb verb) {
  for (const VerbShape& shape : kVerbs)
    if (shape.verb == verb) return shape;
  // Reached only for a value not in the table; that value then gets the name "view-create".
  return kVerbs[0];
}

// The space (0x20) and the newline are both below 0x21, so an escaped field never holds a
// separator. Bytes 0x80 and above travel raw.
bool NeedsEscape(unsigned char c) { return c <= 0x20 || c == '%' || c == 0x7f; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Decode(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '%') {
      // A '%' needs two more characters. "a%2" (size 3, '%' at 1) fails because 3 >= 3, while
      // "%20" passes.
      if (i + 2 >= text.size()) return false;
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return false;
      // Either case of hex is accepted: "%0a" and "%0A" both give a newline.
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (NeedsEscape(c)) {
      return false;  // raw control bytes never travel
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return true;
}

bool IsInteger(const std::string& text) {
  long value = 0;
  if (text.empty() || text[0] == '+') return false;
  // The whole text must be consumed and must fit an int, although it is read as a long: "12x" and
  // "2147483648" both fail.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= std::numeric_limits<int>::min() &&
         value <= std::numeric_limits<int>::max();
}

bool IsNumber(const std::string& text) {
  double value = 0;
  if (text.empty() || text[0] == '+') return false;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // Fixed format stops at an exponent, so "1e3" fails the end check. isfinite refuses "inf" and
  // "nan", which from_chars reads.
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

}  // namespace

long LinkMessage::Int(std::size_t i) const {
  // An index past the fields gives 0.
  return i < fields.size() ? std::strtol(fields[i].c_str(), nullptr, 10) : 0;
}

double LinkMessage::Number(std::size_t i) const {
  double value = 0;
  if (i < fields.size()) std::from_chars(fields[i].data(), fields[i].data() + fields[i].size(), value);
  return value;
}

const char* VerbName(LinkVerb verb) { return ShapeOf(verb).name; }

namespace {

void AppendField(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (NeedsEscape(c)) {
      out.push_back('%');
      // Upper-case hex: a space becomes "%20" and a newline "%0A".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(ch);
    }
  }
}

std::size_t EscapedSize(std::string_view text) {
  std::size_t size = text.size();
  // Each escaped byte grows from one byte to three.
  for (const char ch : text) size += NeedsEscape(static_cast<unsigned char>(ch)) ? 2 : 0;
  return size;
}

}  // namespace

std::string EncodeField(std::string_view text) {
  std::string out;
  out.reserve(EscapedSize(text));
  AppendField(out, text);
  return out;
}

std::string EncodeLine(LinkVerb verb, const std::vector<std::string>& fields) {
  // One buffer of the line's size: a long field (a schema's script) is copied once.
  const std::string_view name = VerbName(verb);
  // The +1 is the newline, and each field adds its leading space: "size 640 480\n" is 4+1+4+4 =
  // 13.
  std::size_t size = name.size() + 1;
  for (const std::string& field : fields) size += 1 + EscapedSize(field);
  std::string line;
  line.reserve(size);
  line += name;
  for (const std::string& field : fields) {
    line.push_back(' ');
    AppendField(line, field);
  }
  line.push_back('\n');
  return line;
}

std::string IntField(long value) { return std::to_string(value); }

std::string NumberField(double value) {
  if (!std::isfinite(value)) value = 0.0;
  // The largest finite double has 309 integer digits; with a sign, the point and six decimals it
  // stays well under 400.
  char buf[400];  // the longest finite double in fixed notation fits
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
  std::string text(buf, r.ptr);
  // "1.500000" reads better as "1.5".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // A tiny negative value such as -0.0000001 prints "-0.000000" and trims to "-0", which is
  // written as "0".
  return text == "-0" ? "0" : text;
}

ReadyReport DecodeReady(const LinkMessage& ready) {
  ReadyReport report;
  const double scale = ready.Number(0);
  // Anything below 1, including 0 or a negative value, becomes 1; 12 becomes 8.
  report.toolkitScale = scale >= 1.0 ? static_cast<float>(std::min<double>(scale, kMaxToolkitScale)) : 1.0f;
  const long width = ready.Int(1), height = ready.Int(2);
  // Both sides must be positive, or the size stays 0 by 0. A width of 40000 and a height of 300
  // give 32767 by 300.
  if (width > 0 && height > 0) {
    report.width = static_cast<int>(std::min<long>(width, kMaxWindowSide));
    report.height = static_cast<int>(std::min<long>(height, kMaxWindowSide));
  }
  return report;
}

std::optional<LinkMessage> ParseLine(std::string_view line, std::string& reason) {
  // Checked first, so an oversized line is never scanned.
  if (line.size() > kMaxLinkLine) {
    reason = "line too long";
    return std::nullopt;
  }
  const std::size_t space = line.find(' ');
  // Without a space, the whole line is the name and there are no fields.
  const std::string_view name = line.substr(0, space);
  const VerbShape* shape = nullptr;
  for (const VerbShape& s : kVerbs)
    if (name == s.name) shape = &s;
  if (!shape) {
    // Only the first 40 bytes of the name go into the reason.
    reason = "unknown verb \"" + std::string(name.substr(0, 40)) + "\"";
    return std::nullopt;
  }
  LinkMessage message;
  message.verb = shape->verb;
  if (space != std::string_view::npos) {
    std::string_view rest = line.substr(space + 1);
    while (true) {
      // Each single space ends a field, so two spaces in a row, or a trailing space, give an empty
      // field.
      const std::size_t next = rest.find(' ');
      std::string field;
      if (!Decode(rest.substr(0, next), field)) {
        reason = std::string("bad escape in a field of ") + shape->name;
        return std::nullopt;
      }
      message.fields.push_back(std::move(field));
      if (next == std::string_view::npos) break;
      rest = rest.substr(next + 1);
    }
  }
  const std::string_view kinds = shape->fields;
  const bool pairs = !kinds.empty() && kinds.back() == '*';
  const std::size_t fixed = pairs ? kinds.size() - 1 : kinds.size();
  const std::size_t count = message.fields.size();
  // For file-dialog ("iissss*") six fields are fixed: 6 or 8 fields pass, while 5 or 7 fail.
  if (pairs ? count < fixed || (count - fixed) % 2 != 0 : count != fixed) {
    reason = std::string(shape->name) + " with " + std::to_string(count) + " fields";
    return std::nullopt;
  }
  // Only the fixed fields are typed. 's' fields and the pair fields may hold any decoded text.
  for (std::size_t i = 0; i < fixed; ++i) {
    if ((kinds[i] == 'i' && !IsInteger(message.fields[i])) ||
        (kinds[i] == 'n' && !IsNumber(message.fields[i]))) {
      reason = std::string(shape->name) + ": field " + std::to_string(i + 1) + " is not a number";
      return std::nullopt;
    }
  }
  return message;
}

bool LineBuffer::Next(std::string& line) {
  // Bytes already searched are not searched again: a long line trickling in costs its length.
  const std::size_t end = mData.find('\n', std::max(mStart, mScanned));
  if (end == std::string::npos) {
    // Keep the buffer small: what was taken goes.
    if (mStart > 0) {
      mData.erase(0, mStart);
      mStart = 0;
    }
    // The next search starts at the bytes appended after this call.
    mScanned = mData.size();
    return false;
  }
  line.assign(mData, mStart, end - mStart);
  mStart = end + 1;
  mScanned = mStart;
  // Example: "ab\ncd" gives "ab" with mStart at 3. The next call finds no newline, erases "ab\n"
  // and leaves "cd" with mScanned at 2. After "e\n" is appended, the search starts at index 2 and
  // returns "cde".
  if (mStart == mData.size()) {
    mData.clear();
    mStart = mScanned = 0;
  }
  return true;
}

// Asked once Next found no whole line.
bool LineBuffer::Overflow() const { return mData.size() - mStart > mMaxLine; }

}  // namespace mv7::vst3
