// UTF-8 and the interfaces' UTF-16 texts.
#include <gtest/gtest.h>

#include "vst3/Vst3Strings.h"

namespace {

using namespace mv7::vst3;

TEST(Vst3Strings, RoundTripsEveryPlane) {
  const std::string text = "Grüße → 1/8T 𝄞";
  const std::u16string wide = Utf8ToUtf16(text);
  EXPECT_EQ(wide, u"Grüße → 1/8T 𝄞");
  EXPECT_EQ(Utf16ToUtf8(wide.c_str()), text);
}

TEST(Vst3Strings, FixedFieldsKeepWholeCharactersAndATerminator) {
  char16_t field[4];
  Utf8ToUtf16("abcdef", field, 4);
  EXPECT_EQ(std::u16string(field), u"abc");
  Utf8ToUtf16("ab𝄞", field, 4);  // the pair needs two units: it does not fit after "ab"
  EXPECT_EQ(std::u16string(field), u"ab");
  Utf8ToUtf16("", field, 4);
  EXPECT_EQ(field[0], 0);
}

TEST(Vst3Strings, MalformedInputBecomesReplacementCharacters) {
  EXPECT_EQ(Utf8ToUtf16("a\xFF"
                        "b"),
            u"a\uFFFDb");
  EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD") << "cut sequence";
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD") << "overlong";
  const char16_t lone[] = {u'x', 0xD800, u'y', 0};
  EXPECT_EQ(Utf16ToUtf8(lone), "x\xEF\xBF\xBDy");
  const char16_t counted[] = {u'a', u'b', u'c'};
  EXPECT_EQ(Utf16ToUtf8(counted, 2), "ab");
}

}  // namespace
