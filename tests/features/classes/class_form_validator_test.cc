// The field rules of the class forms: each rule's checks in order, lengths
// counted in UTF-16 code units after trimming, and no input that throws.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "features/classes/domain/class_form_validator.h"
#include "features/classes/classes_test_support.h"

namespace klemvora {
namespace {

using namespace std::chrono;

// Repeats a whole unit, so a multi-byte UTF-8 letter is never cut; zero times gives an empty
// string.
std::string repeat(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// One row of the rules table. `rule` is a plain function pointer, so rules with the same signature
// share one test body. An empty `text` is an absent field, which is not the same input as "", and
// an empty `message` means the rule accepts the text.
struct RuleCase {
  const char* name;
  std::optional<std::string> (*rule)(std::optional<std::string_view>);
  std::optional<std::string> text;
  std::optional<std::string> message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the bytes
// of the struct.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class TextRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(TextRules, GiveTheirMessageOrNothing) {
  const RuleCase& c = GetParam();
  // The view borrows from the parameter's own string, which outlives the test body; a view of a
  // temporary copy would dangle before the rule reads it.
  const std::optional<std::string_view> text = c.text ? std::optional<std::string_view>(*c.text) : std::nullopt;
  EXPECT_EQ(c.rule(text), c.message);
}

// Spelled out here rather than taken from the validator, so a change of wording there fails these
// cases.
const std::string kRequired = "Обязательно для заполнения";
const std::string kBelowOne = "Не может быть меньше 1";
const std::string kOver500 = "Максимальное значение — 500";
const std::string kName100 = "Максимальная длина — 100 символов";
const std::string kDescription1000 = "Максимальная длина — 1000 символов";
const auto name = &ClassFormValidator::validateName;
const auto description = &ClassFormValidator::validateDescription;
const auto count = &ClassFormValidator::validateRepeatCount;

// The length cases tell ways of counting apart. 100 Cyrillic letters are 200 bytes in UTF-8, so a
// byte count would refuse them. 97 letters and two emoji are 97 + 4 = 101 units but 99 code
// points, so a code point count would let them pass. For the count, a blank text gets the required
// message, while text that is no whole number gets the same message as zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextRules,
    ::testing::Values(
        RuleCase{"NameAbsent", name, std::nullopt, kRequired},
        RuleCase{"NameBlank", name, " \t\u00a0 ", kRequired},
        // 100 Cyrillic letters with spaces around: 100 units once trimmed.
        RuleCase{"NameCyrillic100Trimmed", name, "  " + repeat("я", 100) + "  ", std::nullopt},
        RuleCase{"NameCyrillic101", name, repeat("я", 101), kName100},
        // An emoji counts two units: 98 letters and one emoji make 100, two make 102.
        RuleCase{"NameEmojiAt100", name, repeat("я", 98) + "😀", std::nullopt},
        RuleCase{"NameEmojiOver100", name, repeat("я", 97) + "😀😀", kName100},
        RuleCase{"DescriptionAbsent", description, std::nullopt, std::nullopt},
        RuleCase{"DescriptionBlank", description, "   \n ", std::nullopt},
        RuleCase{"Description1000", description, " " + repeat("ж", 1000) + "\n", std::nullopt},
        RuleCase{"Description1001", description, repeat("ж", 1001), kDescription1000},
        RuleCase{"CountAbsent", count, std::nullopt, kRequired},
        RuleCase{"CountEmpty", count, "", kRequired},
        RuleCase{"CountBlank", count, "  ", kRequired},
        RuleCase{"CountZero", count, "0", kBelowOne},
        RuleCase{"CountZeros", count, "000", kBelowOne},
        RuleCase{"CountNegative", count, "-3", kBelowOne},
        RuleCase{"CountDecimal", count, "1.5", kBelowOne},
        RuleCase{"CountLetters", count, "пять", kBelowOne},
        RuleCase{"CountOne", count, "1", std::nullopt},
        RuleCase{"Count500Trimmed", count, " 500 ", std::nullopt},
        RuleCase{"Count501", count, "501", kOver500},
        // Too long for any integer type: still a whole number, and too big.
        RuleCase{"CountTwentyDigits", count, "12345678901234567890", kOver500},
        RuleCase{"CountFortyDigits", count, repeat("9", 40), kOver500}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST(DateRangeRule, TheEndMustComeAfterTheStart) {
  const dates::LocalTime start = testing::local(2024y / March / 5, 18, 0);
  // The end is the first argument and the start the second; equal times have a message of their
  // own.
  EXPECT_EQ(ClassFormValidator::validateDateRange(start, start),
            "Занятие не может начинаться и заканчиваться в одно и то же время");
  EXPECT_EQ(ClassFormValidator::validateDateRange(start - minutes{1}, start),
            "Занятие не может закончиться раньше чем началось");
  EXPECT_EQ(ClassFormValidator::validateDateRange(start + minutes{1}, start), std::nullopt);
  // Wall-clock readings: 02:10 is before 02:50 even where the clocks repeat the hour.
  const dates::LocalTime repeatedHour = testing::local(2024y / October / 27, 2, 50);
  // 02:50 less 40 minutes is 02:10. Taken as instants, the second 02:10 of that night would come
  // 20 minutes after the first 02:50, and the range would wrongly pass.
  EXPECT_EQ(ClassFormValidator::validateDateRange(repeatedHour - minutes{40}, repeatedHour),
            "Занятие не может закончиться раньше чем началось");
}

}  // namespace
}  // namespace klemvora
