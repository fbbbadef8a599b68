#include "core/utils/text.h"

#include <gtest/gtest.h>

#include <string>

namespace klemvora::text {
namespace {

std::string utf8(const std::u32string& codePoints) { return toUtf8(codePoints); }

// Every character that trimming must remove, and neighbours that must stay:
// a field of only such characters counts as blank, so a wrong set either
// lets blank names through or refuses real ones.
TEST(TextTrim, RemovesExactlyWhiteSpaceAndByteOrderMark) {
  const char32_t trimmed[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2001, 0x2002,
                              0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029,
                              0x202F, 0x205F, 0x3000, 0xFEFF};
  for (char32_t c : trimmed) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    const std::string padded = utf8({c, c}) + "я b" + utf8({c});
    EXPECT_EQ(trim(padded), "я b");
    EXPECT_EQ(trim(utf8({c, c, c})), "");
  }
  // Zero-width space, Mongolian vowel separator, word joiner, a control
  // character and a letter are not white space.
  for (char32_t c : {char32_t{0x200B}, char32_t{0x180E}, char32_t{0x2060}, char32_t{0x01}, char32_t{U'Ж'}}) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    EXPECT_EQ(trim(" " + utf8({c}) + " "), utf8({c}));
  }
}

// The "\s" set is the trimmable set without U+0085, code point for code point.
TEST(TextPatternSpace, IsTrimmableWithoutNextLine) {
  EXPECT_FALSE(isPatternSpace(0x85));
  EXPECT_TRUE(isTrimmable(0x85));
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c == 0x85) continue;
    ASSERT_EQ(isPatternSpace(c), isTrimmable(c)) << static_cast<unsigned>(c);
  }
}

TEST(TextTrim, KeepsInnerWhiteSpaceAndHandlesEdges) {
  EXPECT_EQ(trim(""), "");
  EXPECT_EQ(trim("a"), "a");
  EXPECT_EQ(trim("  a \t b  "), "a \t b");
  EXPECT_EQ(trim("\xF0\x9F\x98\x80 "), "\xF0\x9F\x98\x80");
}

TEST(TextLength, CountsUtf16CodeUnits) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t units;
  } cases[] = {
      {"empty", "", 0},
      {"latin", "abc", 3},
      {"cyrillic letters count one each, not two bytes", "Привет", 6},
      {"three-byte characters count one", utf8({0x20AC, 0x3000}), 2},
      {"a character beyond the BMP is a surrogate pair", "\xF0\x9F\x98\x80", 2},
      {"mixed", "a\xF0\x9F\x98\x80я", 4},
      {"stray continuation byte", "a\x80" "b", 3},
      {"truncated sequence at the end", "a\xD0", 2},
      {"overlong encoding of '/'", "\xC0\xAF", 2},
      {"encoded surrogate", "\xED\xA0\x80", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf16Length(c.text), c.units);
  }
}

TEST(TextCodec, RoundTripsWellFormedText) {
  const std::string text = "Ёжик 😀 \xE2\x80\xAF end";
  EXPECT_EQ(toUtf8(toUtf32(text)), text);
  EXPECT_EQ(toUtf32("\xF0\x9F\x98\x80").size(), 1u);
  EXPECT_EQ(toUtf32("a\xFF" "b"), (std::u32string{U'a', 0xFFFD, U'b'}));
}

// The sign for "no end" and "no limit" in words for speech, in each place
// the screens show it; text without it, Cyrillic and digits included, is
// passed on byte for byte.
struct SpokenCase {
  const char* name;
  const char* shown;
  const char* spoken;
};

class Spoken : public ::testing::TestWithParam<SpokenCase> {};

TEST_P(Spoken, PutsTheSignInWords) { EXPECT_EQ(spoken(GetParam().shown), GetParam().spoken); }

INSTANTIATE_TEST_SUITE_P(
    Texts, Spoken,
    ::testing::Values(SpokenCase{"OpenPeriod", "Действителен с 01.03.2024 по ∞", "Действителен с 01.03.2024 бессрочно"},
                      SpokenCase{"OpenPeriodInsideText", "с 01.03.2024 по ∞\nДобавлен: 01.03.2024 10:00",
                                 "с 01.03.2024 бессрочно\nДобавлен: 01.03.2024 10:00"},
                      SpokenCase{"UnlimitedVisits", "Посещено занятий: 3 из ∞",
                                 "Посещено занятий: 3 из неограниченного количества"},
                      SpokenCase{"BareSign", "∞", "без ограничений"},
                      SpokenCase{"BothInOne", "по ∞, из ∞", "бессрочно, из неограниченного количества"},
                      SpokenCase{"NoSign", "с 01.03.2024 по 31.03.2024", "с 01.03.2024 по 31.03.2024"},
                      SpokenCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<SpokenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace klemvora::text
