// The line protocol between the module and its editor program: any text survives a round trip,
// malformed lines are refused whole with a reason, the line buffer cuts and bounds lines, and a
// seeded fuzz of mutated lines never gets a line through that would not encode back the same.
#include "vst3/EditorLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/FuzzSeed.h"

namespace mv7::test {
namespace {

using vst3::LinkVerb;

// Every refusal must carry a non-empty reason, so each bad line in these tests also checks that
// the parser says why.
std::optional<vst3::LinkMessage> Parse(const std::string& line) {
  std::string reason;
  auto m = vst3::ParseLine(line, reason);
  if (!m) {
    EXPECT_FALSE(reason.empty()) << line;
  }
  return m;
}

// EncodeLine ends its line with '\n', and ParseLine is given lines without it, as LineBuffer::Next
// hands them on; the line must not be empty.
std::string WithoutNewline(std::string line) {
  line.pop_back();
  return line;
}

TEST(EditorLink, AnyTextSurvivesTheRoundTrip) {
  // Texts cover an empty field, percent signs that look like escapes, a NUL byte, tab and DEL,
  // multibyte UTF-8 and a 200000-character field.
  const std::vector<std::string> texts{"",
                                       "plain",
                                       "two words",
                                       "line\nbreak\r\n",
                                       "100% %41 %zz %",
                                       std::string("nul\0byte", 8),
                                       "tab\tdel\x7f",
                                       "Bässe — ハ",
                                       std::string(200000, 'x') + " " + std::string(3, '\n')};
  for (const std::string& text : texts) {
    const std::string line = vst3::EncodeLine(LinkVerb::kPage, {text});
    // Every newline inside the text must be escaped, so the only '\n' is the last byte.
    ASSERT_EQ(line.find('\n'), line.size() - 1) << "one line";
    const auto m = Parse(WithoutNewline(line));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->verb, LinkVerb::kPage);
    ASSERT_EQ(m->fields.size(), 1u);
    EXPECT_EQ(m->fields[0], text);
  }
  // Fields are read by index after the verb: Int(0) is -1 and Number(4) is 1.5.
  const auto bounds = Parse("bounds -1 0 1180 760 1.5");
  ASSERT_TRUE(bounds);
  EXPECT_EQ(bounds->Int(0), -1);
  EXPECT_EQ(bounds->Int(3), 760);
  EXPECT_DOUBLE_EQ(bounds->Number(4), 1.5);
  const auto dialog = Parse("file-dialog 3 0 mvp /home u t Patches *.mvp All *");
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->fields.size(), 10u);
  // A trailing space gives clip-text an empty third field, which is accepted, while "clip-text 1
  // 1" with two fields is refused below.
  ASSERT_TRUE(Parse("clip-text 2 0 ")) << "an empty last field";
  ASSERT_TRUE(Parse("closed"));
}

TEST(EditorLink, MalformedLinesAreRefusedWhole) {
  // Refused are an empty line, a leading or doubled space, unknown or upper-case verbs, wrong
  // field counts, '+' or hex or out-of-range integers, non-finite numbers, bad percent escapes and
  // raw tab, CR or space inside a one-field text.
  const std::vector<std::string> bad{"",
                                     " size 1 2",
                                     "bogus 1",
                                     "SIZE 1 2",
                                     "size 1",
                                     "size 1 2 3",
                                     "size 1  2",
                                     "size a 2",
                                     "size +1 2",
                                     "size 1 2x",
                                     "size 1 0x10",
                                     "size 99999999999 1",
                                     "bounds 0 0 1 1 nan",
                                     "bounds 0 0 1 1 inf",
                                     "bounds 0 0 1 1 1e400",
                                     "page %4",
                                     "page %zz",
                                     "page a\tb",
                                     "page a\rb",
                                     "page a b",
                                     "closed ",
                                     "clip-text 1 1",
                                     "file-dialog 1 0 a b c d e",
                                     "ready 1 1180"};
  for (const std::string& line : bad) EXPECT_FALSE(Parse(line)) << '"' << line << '"';
}

TEST(EditorLink, HostileNumbersInReadyAreBroughtIntoRange) {
  struct Case {
    const char* line;
    float scale;
    int width, height;
  };
  // A finite value far beyond what a float holds.
  const std::string huge = "1" + std::string(300, '0');  // 1e300 in fixed notation
  // A scale of zero, below zero or as small as 0.000001 becomes 1.0; an oversized side is held at
  // kMaxWindowSide; a side of zero or below zeroes both width and height.
  const Case cases[] = {
      {"ready 2 1180 760", 2.0f, 1180, 760},
      {"ready 1.5 800 600", 1.5f, 800, 600},
      {"ready 0 1180 760", 1.0f, 1180, 760},
      {"ready -3 1180 760", 1.0f, 1180, 760},
      {"ready 0.000001 1 1", 1.0f, 1, 1},
      {"ready 1 2147483647 2147483647", 1.0f, vst3::kMaxWindowSide, vst3::kMaxWindowSide},
      {"ready 1 -2147483648 760", 1.0f, 0, 0},
      {"ready 1 1180 0", 1.0f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto m = Parse(c.line);
    ASSERT_TRUE(m);
    const vst3::ReadyReport r = vst3::DecodeReady(*m);
    EXPECT_FLOAT_EQ(r.toolkitScale, c.scale);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
  }
  const auto m = Parse("ready " + huge + " 1180 760");
  ASSERT_TRUE(m) << "a finite number, however large, passes the parser";
  EXPECT_FLOAT_EQ(vst3::DecodeReady(*m).toolkitScale, vst3::kMaxToolkitScale);
}

TEST(EditorLink, NumbersAreWrittenTheWayTheParserReadsThem) {
  // A null text checks only the round trip; infinity and NaN are written as "0", so the parser
  // still accepts them, and 0.1234567 keeps six significant digits.
  const std::pair<double, const char*> numbers[] = {
      {1.5, "1.5"},       {2.0, "2"},
      {0.0, "0"},         {-0.0, "0"},
      {-1.25, "-1.25"},   {0.1234567, "0.123457"},
      {1e300, nullptr},   {std::numeric_limits<double>::infinity(), "0"},
      {std::nan(""), "0"}};
  for (const auto& [value, text] : numbers) {
    SCOPED_TRACE(value);
    const std::string field = vst3::NumberField(value);
    if (text) EXPECT_EQ(field, text);
    const auto m = Parse(WithoutNewline(vst3::EncodeLine(LinkVerb::kBounds, {"0", "0", "1", "1", field})));
    ASSERT_TRUE(m) << field;
    // The tolerance is relative for large values: 1e-6 × 1e300 allows 1e294, while 1.5 is held to
    // within 1e-6. Non-finite values were written as "0" and are not compared.
    if (std::isfinite(value)) EXPECT_NEAR(m->Number(4), value, 1e-6 * std::max(1.0, std::abs(value)));
  }
  EXPECT_EQ(vst3::IntField(-42), "-42");
}

TEST(EditorLink, TheLineBufferCutsLinesAndBoundsThem) {
  // The buffer's limit is 16 bytes.
  vst3::LineBuffer buffer(16);
  std::string line;
  // Twelve bytes: the first Next yields "size 1 2" without its newline, and "loa" stays until its
  // end arrives.
  buffer.Append("size 1 2\nloa", 12);
  ASSERT_TRUE(buffer.Next(line));
  EXPECT_EQ(line, "size 1 2");
  EXPECT_FALSE(buffer.Next(line)) << "half a line waits";
  EXPECT_FALSE(buffer.Overflow());
  buffer.Append("ded 1\n\n", 7);
  ASSERT_TRUE(buffer.Next(line));
  EXPECT_EQ(line, "loaded 1");
  ASSERT_TRUE(buffer.Next(line));
  // Two newlines in a row give an empty line of its own.
  EXPECT_EQ(line, "");
  // Seventeen bytes with no newline pass the 16-byte limit, so Next yields nothing and Overflow is
  // set.
  buffer.Append(std::string(17, 'x').data(), 17);
  EXPECT_FALSE(buffer.Next(line));
  EXPECT_TRUE(buffer.Overflow()) << "a line past the limit without its end";
}

TEST(EditorLink, MutatedLinesAreRefusedOrReadBackExactly) {
  const std::uint32_t seed = mv7::test::FuzzSeed("EditorLink", 20240611);
  // The seed is recorded so that a failing run can be repeated with the same mutations.
  RecordProperty("seed", std::to_string(seed));
  std::mt19937 rng(seed);
  // Every corpus line parses before mutation; some come from the encoder and others are written
  // raw.
  const std::vector<std::string> corpus{
      WithoutNewline(vst3::EncodeLine(LinkVerb::kViewCreate, {"1", "0", "/tmp/a b"})),
      WithoutNewline(vst3::EncodeLine(LinkVerb::kScript, {"5", "SCMFD(1, 2, 3, 'QUJD')"})),
      WithoutNewline(
          vst3::EncodeLine(LinkVerb::kPage, {"{\"msg\":\"SPVFUI\",\"paramIdx\":3,\"value\":0.5}"})),
      "bounds 0 0 1180 760 1.500000",
      "ready 2 1180 760",
      "clip-text 9 1 hello%0Aworld",
      "file-dialog 1 1 mvp /home/u a.mvp Save Patches *.mvp",
      "key 65 1 0 0 0",
      "closed"};
  // The characters that matter to the grammar: separators, the escape sign, digits, signs, hex
  // letters, newline, tab and DEL.
  const std::string alphabet = " %0123456789-.+abcdefxyzAFZ\n\t\x7f";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int runs = 0, accepted = 0;
  while (runs < 200000 && std::chrono::steady_clock::now() < end) {
    std::string line = corpus[rng() % corpus.size()];
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // The position can equal the line's size, so an insertion may append; an erase or
      // replacement there does nothing.
      const std::size_t at = line.empty() ? 0 : rng() % (line.size() + 1);
      // One draw in four is any byte from 0 to 255; the rest come from the alphabet.
      const char c = (rng() % 4 == 0) ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
      switch (rng() % 3) {
        case 0:
          line.insert(line.begin() + static_cast<long>(at), c);
          break;
        case 1:
          if (at < line.size()) line.erase(at, 1);
          break;
        default:
          if (at < line.size()) line[at] = c;
          break;
      }
    }
    ++runs;
    std::string reason;
    const auto m = vst3::ParseLine(line, reason);
    if (!m) {
      ASSERT_FALSE(reason.empty()) << line;
      continue;
    }
    ++accepted;
    // An accepted line holds no raw byte the encoder would escape, and reads back the same.
    const std::string again = WithoutNewline(vst3::EncodeLine(m->verb, m->fields));
    const auto m2 = vst3::ParseLine(again, reason);
    ASSERT_TRUE(m2) << again;
    EXPECT_EQ(m2->fields, m->fields) << line;
    EXPECT_EQ(again.find('\n'), std::string::npos);
  }
  EXPECT_GT(runs, 1000);
  // Without any accepted lines, the round-trip checks above would never run.
  EXPECT_GT(accepted, 0) << "the mutations reach the accepting paths too";
}

}  // namespace
}  // namespace mv7::test
