/*
 * Checks AppValidators with tables of inputs, where a result is either std::nullopt for a pass or
 * the Russian message to show. The length tables hold owned strings, and view() turns them into
 * the optional string_view the validators take, so an absent text stays distinct from an empty
 * one. Number rows store only whether the text fails, and the loop builds the expected message
 * from the limit. Each table loop opens a SCOPED_TRACE, so a failed expectation names its row.
 */
#include "core/utils/app_validators.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>


namespace klemvora {
namespace {

using Result = std::optional<std::string>;
constexpr std::optional<std::string_view> kAbsent = std::nullopt;

const std::string kEmoji = "\xF0\x9F\x98\x80";  // one character, two UTF-16 units
// U+3000: three bytes in UTF-8 but one UTF-16 unit.
const std::string kIdeographicSpace = "\xE3\x80\x80";
const std::string kByteOrderMark = "\xEF\xBB\xBF";
const std::string kNoBreakSpace = "\xC2\xA0";
const std::string kZeroWidthSpace = "\xE2\x80\x8B";  // not white space

// Gives an empty string when times is zero or negative. repeat("я", 200) makes 400 bytes but 200
// UTF-16 units, and the units are what the length limits count.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A row owns its text, so a joined string such as kEmoji + "a" stays alive while a validator looks
// at it through view(). A nullopt text means absent; a nullopt expected means the check passes.
struct LengthCase {
  const char* name;
  std::optional<std::string> text;
  Result expected;
};

// The result points into the argument and is valid only while that optional lives; the loops pass
// c.text, which outlives the call.
std::optional<std::string_view> view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

TEST(AppValidatorsRequired, FailsAbsentAndBlankTexts) {
  // Blankness is judged after trimming. The byte-order mark is trimmed and fails, while the
  // zero-width space is kept and counts as content.
  const LengthCase cases[] = {
      {"absent", std::nullopt, "Обязательно для заполнения"},
      {"empty", "", "Обязательно для заполнения"},
      {"three spaces", "   ", "Обязательно для заполнения"},
      {"tabs and line breaks", "\t\r\n", "Обязательно для заполнения"},
      {"no-break and ideographic spaces", kNoBreakSpace + kIdeographicSpace, "Обязательно для заполнения"},
      {"byte-order mark only", kByteOrderMark, "Обязательно для заполнения"},
      {"zero-width space is a character", kZeroWidthSpace, std::nullopt},
      {"one letter", "я", std::nullopt},
      {"padded letter", "  x  ", std::nullopt},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AppValidators::required(view(c.text)), c.expected);
  }
}

TEST(AppValidatorsRequired, GivesTheCallersMessage) {
  // The caller's message replaces the default for blank and absent texts alike and has no effect
  // on a text that passes.
  EXPECT_EQ(AppValidators::required("   ", "Укажите количество бонусов"), "Укажите количество бонусов");
  EXPECT_EQ(AppValidators::required(kAbsent, "Своё"), "Своё");
  EXPECT_EQ(AppValidators::required("5", "Своё"), std::nullopt);
}

TEST(AppValidatorsMinLength, CountsTrimmedUtf16Units) {
  const std::string tooShort = "Минимальная длина — 3 символов";
  // Absent passes although an empty text fails, so a field that must be filled needs required() as
  // well.
  const LengthCase cases[] = {
      {"absent passes", std::nullopt, std::nullopt},
      {"empty", "", tooShort},
      {"two letters", "ab", tooShort},
      {"padding does not count", "  ab  ", tooShort},
      {"exactly three", "abc", std::nullopt},
      {"three Cyrillic letters", "абв", std::nullopt},
      {"an emoji is two units", kEmoji, tooShort},
      {"emoji and a letter make three", kEmoji + "a", std::nullopt},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AppValidators::minLength(view(c.text), 3), c.expected);
  }
  EXPECT_EQ(AppValidators::minLength("", 1), "Минимальная длина — 1 символов");
}

TEST(AppValidatorsMaxLength, CountsTrimmedUtf16Units) {
  const std::string tooLong = "Максимальная длина — 3 символов";
  // The limit is inclusive. Trimming touches only the ends: "a  b" keeps both inner spaces and
  // comes to 4 units, one over.
  const LengthCase cases[] = {
      {"absent passes", std::nullopt, std::nullopt},
      {"empty passes", "", std::nullopt},
      {"three Cyrillic letters (six bytes)", "абв", std::nullopt},
      {"four letters", "абвг", tooLong},
      {"padding does not count", kIdeographicSpace + " abc\t" + kByteOrderMark, std::nullopt},
      {"inner spaces count", "a b", std::nullopt},
      {"inner spaces count over", "a  b", tooLong},
      {"emoji and a letter make three", kEmoji + "a", std::nullopt},
      {"two emoji make four", kEmoji + kEmoji, tooLong},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AppValidators::maxLength(view(c.text), 3), c.expected);
  }
}

TEST(AppValidatorsTextLength, AppliesRequiredThenMinimumThenMaximum) {
  const std::string tooLong = "Максимальная длина — 200 символов";
  // The emoji rows sit on the edge: 199 + 2 = 201 units fails, 198 + 2 = 200 passes.
  const LengthCase cases[] = {
      {"absent", std::nullopt, "Обязательно для заполнения"},
      {"blank", "   ", "Обязательно для заполнения"},
      {"one letter", "a", std::nullopt},
      {"200 letters padded at both ends", "  " + repeat("я", 200) + "  ", std::nullopt},
      {"201 letters", repeat("я", 201), tooLong},
      {"199 letters and an emoji", repeat("a", 199) + kEmoji, tooLong},
      {"198 letters and an emoji", repeat("a", 198) + kEmoji, std::nullopt},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AppValidators::textLength(view(c.text), 200), c.expected);
  }
}

struct NumberCase {
  const char* text;
  std::int64_t limit;
  bool fails;
};

// Only numbers above the limit fail; the comparison is exact for whole and
// decimal numbers of any size, and a text that is not a number passes.
TEST(AppValidatorsMaxNumber, ComparesWholeAndDecimalNumbersExactly) {
  // As doubles, 9223372036854775807 and 9223372036854775808 both become 2^63, so the rows at kMax
  // can be told apart only by an exact comparison.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // Exponents move the decimal point: 100000001e-1 is 10000000.1, just over the limit. The "--1"
  // row has the limit -5 so that misreading it as -1 or 1 would exceed the limit and show.
  const NumberCase cases[] = {
      {"10000000", 10000000, false},
      {"10000001", 10000000, true},
      {" 10000001 ", 10000000, true},
      {"+10000001", 10000000, true},
      {"0010000001", 10000000, true},
      {"10000000.0", 10000000, false},
      {"10000000.5", 10000000, true},
      {"10000000.0000000001", 10000000, true},
      {"9999999.999", 10000000, false},
      {"1e7", 10000000, false},
      {"1E8", 10000000, true},
      {"1.00000001e7", 10000000, true},
      {"100000001e-1", 10000000, true},
      {"99999999999999999999999", 10000000, true},
      {"1e999999999999999", 10000000, true},
      {"Infinity", 10000000, true},
      {"-Infinity", 10000000, false},
      {"NaN", 10000000, false},
      {"12.5", 10, true},
      {".5", 0, true},
      {"5.", 5, false},
      {"-5", 10000000, false},
      {"-99999999999999999999", 10000000, false},
      {"", 10000000, false},
      {"   ", 10000000, false},
      {"abc", 10000000, false},
      {"12abc", 0, false},
      {"1,5", 0, false},
      {"1e", 0, false},
      {".", 0, false},
      {"--1", -5, false},
      {"0x10", 0, false},
      {"1 000", 0, false},
      // Limits at zero, below zero and at the ends of the 64-bit range.
      {"0", 0, false},
      {"-0.0", 0, false},
      {"0.1", 0, true},
      {"1e-999999999999", 0, true},
      {"-2.5", -3, true},
      {"-3", -3, false},
      {"-3.5", -3, false},
      {"0", -3, true},
      {"9223372036854775807", kMax, false},
      {"9223372036854775808", kMax, true},
      {"9223372036854775807.1", kMax, true},
      {"-9223372036854775808", kMin, false},
      {"-9223372036854775807.9", kMin, true},
      {"-9223372036854775809", kMin, false},
  };
  for (const NumberCase& c : cases) {
    // The quotes make leading and trailing spaces visible in the trace.
    SCOPED_TRACE(std::string("'") + c.text + "' against " + std::to_string(c.limit));
    // A bare std::string and std::nullopt have no common type, so the message is wrapped in Result
    // first.
    const Result expected = c.fails ? Result("Максимальное значение — " + std::to_string(c.limit)) : std::nullopt;
    EXPECT_EQ(AppValidators::maxNumber(c.text, c.limit), expected);
  }
}

TEST(AppValidatorsMaxNumber, WritesTheLimitInPlainDigitsOrGivesTheCallersMessage) {
  EXPECT_EQ(AppValidators::maxNumber("10000001", 10000000), "Максимальное значение — 10000000");
  EXPECT_EQ(AppValidators::maxNumber("501", 500, "Не больше 500 повторений"), "Не больше 500 повторений");
  EXPECT_EQ(AppValidators::maxNumber("500", 500, "Не больше 500 повторений"), std::nullopt);
}

}  // namespace
}  // namespace klemvora
