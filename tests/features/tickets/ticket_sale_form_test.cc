// The sale sheet's rules without a display: the validity end a template
// gives over calendar days in zones with and without clock changes, the
// field checks at their limits, and the payer's bonuses.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "features/tickets/domain/ticket_form_validator.h"
#include "features/tickets/presentation/controllers/ticket_sale_draft.h"
#include "support/param_names.h"
#include "support/scoped_time_zone.h"

namespace klemvora {
namespace {

using namespace std::chrono;
using testing::ScopedTimeZone;

// Only the limit varies. The fill test below expects the fixed price and amount as the texts
// "4000" and "8".
TicketTemplateModel templateOf(std::int64_t limitFormat, std::int64_t limitValue) {
  return TicketTemplateModel{.id = "t1", .name = "Абонемент", .price = 4000, .amount = 8,
                             .limitFormat = limitFormat, .limitValue = limitValue};
}

std::string dayText(dates::Instant instant) { return DateTimeFormatter::rusDateTime(instant); }

struct EndCase {
  const char* name;
  const char* zone;
  std::int64_t limitFormat;
  std::int64_t limitValue;
  // Picked as a calendar day, not an instant. In Berlin 26 October 2025 has 25 hours, so 14 times
  // 24 hours from 20 October would end at 23:00 on 2 November instead of the day's last instant.
  year_month_day start;
  const char* end;  // "dd.MM.yyyy", or "" for none
};

class TicketValidityEnd : public ::testing::TestWithParam<EndCase> {};

// The sheet after a start day is picked and then the template chosen: the
// start at the day's first instant, the end at the last instant of its day.
TEST_P(TicketValidityEnd, FollowsTheTemplateOverCalendarDays) {
  const EndCase& c = GetParam();
  // Set before the draft exists, because atStartOfDay and the draft's own day arithmetic depend on
  // the local zone.
  ScopedTimeZone zone(c.zone);
  TicketSaleDraft draft(DateTimeNormalization::atStartOfDay(2025y / January / 1) + hours{15});
  draft.setStartDay(c.start);
  draft.setTemplate(templateOf(c.limitFormat, c.limitValue));
  EXPECT_EQ(draft.startDate(), DateTimeNormalization::atStartOfDay(c.start));
  EXPECT_EQ(draft.startText(), DateTimeFormatter::rusDateOnly(c.start));
  EXPECT_EQ(draft.lastText(), c.end);
  if (std::string(c.end).empty()) {
    EXPECT_FALSE(draft.lastDate());
  } else {
    ASSERT_TRUE(draft.lastDate());
    EXPECT_EQ(dayText(*draft.lastDate()), std::string(c.end) + " 23:59");
    // The text above shows only 23:59, so an end at 23:59:00 would pass it. Taking the end of the
    // same local day again and getting the same value pins the seconds too.
    EXPECT_EQ(dates::toLocal(*draft.lastDate()), DateTimeNormalization::atEndOfDay(dates::toLocal(*draft.lastDate())));
  }
}

constexpr std::int64_t kDays = kLimitFormatDays;
constexpr std::int64_t kWeeks = kLimitFormatWeeks;
constexpr std::int64_t kMonths = kLimitFormatMonths;

// The start day counts as the first day: 30 days from 1 March end on 30 March, and a week from 3
// March on 9 March. A month runs to the day before the same date, 15 January to 14 February. If
// the target month lacks that date, or the start is the last day of its month, the end is the
// target month's last day: 30 January 2024 gives 29 February, 28 February 2025 gives 31 March. A
// zero value or an unknown unit gives no end.
const EndCase kEndCases[] = {
    {"Moscow_1_day", "Europe/Moscow", kDays, 1, 2025y / March / 10, "10.03.2025"},
    {"Moscow_30_days", "Europe/Moscow", kDays, 30, 2025y / March / 1, "30.03.2025"},
    {"Moscow_1_week", "Europe/Moscow", kWeeks, 1, 2025y / March / 3, "09.03.2025"},
    {"Moscow_month_mid", "Europe/Moscow", kMonths, 1, 2024y / January / 15, "14.02.2024"},
    {"Moscow_month_30th_into_leap_February", "Europe/Moscow", kMonths, 1, 2024y / January / 30, "29.02.2024"},
    {"Moscow_month_31st", "Europe/Moscow", kMonths, 1, 2024y / January / 31, "29.02.2024"},
    {"Moscow_month_from_last_of_February", "Europe/Moscow", kMonths, 1, 2025y / February / 28, "31.03.2025"},
    {"Moscow_month_from_the_1st", "Europe/Moscow", kMonths, 1, 2024y / January / 1, "31.01.2024"},
    {"Moscow_month_from_December_1st", "Europe/Moscow", kMonths, 1, 2024y / December / 1, "31.12.2024"},
    {"Moscow_12_months_from_leap_day", "Europe/Moscow", kMonths, 12, 2024y / February / 29, "28.02.2025"},
    {"Moscow_month_from_March_31st", "Europe/Moscow", kMonths, 1, 2024y / March / 31, "30.04.2024"},
    {"Moscow_2_months_over_the_year", "Europe/Moscow", kMonths, 2, 2024y / December / 31, "28.02.2025"},
    {"Moscow_no_limit", "Europe/Moscow", kDays, 0, 2025y / March / 10, ""},
    {"Moscow_unknown_unit", "Europe/Moscow", 7, 3, 2025y / March / 10, ""},
    {"Berlin_14_days_over_October_change", "Europe/Berlin", kDays, 14, 2025y / October / 20, "02.11.2025"},
    {"Berlin_2_weeks_over_October_change", "Europe/Berlin", kWeeks, 2, 2025y / October / 20, "02.11.2025"},
    {"Berlin_30_days_over_March_change", "Europe/Berlin", kDays, 30, 2025y / March / 10, "08.04.2025"},
    {"Berlin_month_31st", "Europe/Berlin", kMonths, 1, 2024y / January / 31, "29.02.2024"},
    {"Berlin_2_months_over_the_year", "Europe/Berlin", kMonths, 2, 2024y / December / 31, "28.02.2025"},
    {"Santiago_day_without_midnight", "America/Santiago", kDays, 1, 2025y / September / 7, "07.09.2025"},
    {"Santiago_week_from_day_without_midnight", "America/Santiago", kWeeks, 1, 2025y / September / 7,
     "13.09.2025"},
};

INSTANTIATE_TEST_SUITE_P(Templates, TicketValidityEnd, ::testing::ValuesIn(kEndCases), testing::CaseName());

// Where midnight is skipped, the start is the first instant the day has.
TEST(TicketSaleDraft, StartOnADayWithoutMidnightIsItsFirstInstant) {
  ScopedTimeZone zone("America/Santiago");
  TicketSaleDraft draft(dates::Instant{});
  draft.setStartDay(2025y / September / 7);
  // In Santiago the clocks jump from 00:00 to 01:00 on this day, so 01:00 is the earliest time it
  // has.
  EXPECT_EQ(dayText(draft.startDate()), "07.09.2025 01:00");
  EXPECT_EQ(draft.startText(), "07.09.2025");
}

TEST(TicketSaleDraft, TemplateFillsFieldsAndNoTemplateClearsThemAndTheEnd) {
  ScopedTimeZone zone("Europe/Moscow");
  const dates::Instant opened = DateTimeNormalization::atStartOfDay(2024y / January / 15) + hours{10} + minutes{7};
  TicketSaleDraft draft(opened);
  // Typed by hand first, to show that a template overwrites the name but leaves the deposit alone:
  // templateOf gives no paid sum.
  draft.texts().name = "Свой";
  draft.texts().paidMoney = "500";
  draft.setTemplate(templateOf(kMonths, 1));
  EXPECT_EQ(draft.texts().name, "Абонемент");
  EXPECT_EQ(draft.texts().totalAmount, "8");
  EXPECT_EQ(draft.texts().price, "4000");
  EXPECT_EQ(draft.texts().paidMoney, "500");
  // No start was picked, yet choosing a template moves the start from 10:07 to the first instant
  // of the same day, and the end is counted from there.
  EXPECT_EQ(draft.startDate(), DateTimeNormalization::atStartOfDay(2024y / January / 15));
  EXPECT_EQ(draft.lastText(), "14.02.2024");

  // Dropping the template blanks the three fields it had filled; the name typed before it does not
  // come back.
  draft.setTemplate(std::nullopt);
  EXPECT_EQ(draft.texts().name, "");
  EXPECT_EQ(draft.texts().totalAmount, "");
  EXPECT_EQ(draft.texts().price, "");
  EXPECT_EQ(draft.texts().paidMoney, "500");
  EXPECT_FALSE(draft.lastDate());
}

// Without a template or a picked start the sale keeps the moment the sheet
// opened; a hand-picked end goes with the next start picked.
TEST(TicketSaleDraft, NewStartWithoutTemplateClearsAHandPickedEnd) {
  ScopedTimeZone zone("Europe/Moscow");
  const dates::Instant opened = DateTimeNormalization::atStartOfDay(2025y / March / 3) + hours{12};
  TicketSaleDraft draft(opened);
  draft.texts() = {.name = "Йога", .totalAmount = "8", .price = "4000", .paidMoney = "4000", .paidBonuses = "0"};
  draft.setLastDay(2025y / March / 20);
  EXPECT_EQ(draft.lastText(), "20.03.2025");
  EXPECT_EQ(draft.toForm().startDate, opened);
  // With no template there is no rule to count a new end from, so the old one is dropped, although
  // 20 March would still lie after 5 March.
  draft.setStartDay(2025y / March / 5);
  EXPECT_FALSE(draft.lastDate());
  EXPECT_EQ(draft.lastText(), "");
}

TEST(TicketSaleDraft, EndBeforeStartFailsBothDates) {
  ScopedTimeZone zone("Europe/Moscow");
  TicketSaleDraft draft(DateTimeNormalization::atStartOfDay(2025y / March / 10));
  // The setter takes a day before the start without complaint; validate judges the order and marks
  // both fields. The texts are blank here, so the test reads just the date errors.
  draft.setLastDay(2025y / March / 9);
  const auto errors = draft.validate();
  EXPECT_EQ(errors.startDate, "Дата начала не может быть позже даты окончания действия абонемента");
  EXPECT_EQ(errors.lastDate, "Дата окончания не может быть раньше даты начала действия абонемента");
  draft.setLastDay(2025y / March / 10);
  EXPECT_FALSE(draft.validate().startDate);
}

StudentModel student(const char* id, std::optional<std::int64_t> bonuses) {
  return StudentModel{.id = id, .firstName = id, .bonusBalance = bonuses};
}

// Points typed for one payer never stay for another: the field goes back to
// "0" and is checked against the new payer's balance.
TEST(TicketSaleDraft, PayerChangeResetsTheBonuses) {
  TicketSaleDraft draft(dates::Instant{});
  EXPECT_FALSE(draft.bonusesEnabled());
  // The first student in the list is the payer, so the balance that counts is a's 100; b and c are
  // there to take over later.
  draft.setStudents({student("a", 100), student("b", 0), student("c", std::nullopt)});
  EXPECT_TRUE(draft.bonusesEnabled());
  draft.texts().paidBonuses = "80";
  EXPECT_FALSE(draft.validate().paidBonuses);

  // The payer stays: the points stay.
  draft.setStudents({student("a", 100), student("c", std::nullopt)});
  EXPECT_EQ(draft.texts().paidBonuses, "80");

  // Removal by index can change the payer as well: c moves up to the front with no balance, which
  // turns bonuses off, and "0" still passes the check.
  draft.removeStudent(0);
  EXPECT_EQ(draft.payer()->id, "c");
  EXPECT_EQ(draft.texts().paidBonuses, "0");
  EXPECT_FALSE(draft.bonusesEnabled());
  EXPECT_FALSE(draft.validate().paidBonuses);

  // Typed although c has no bonuses, so that the next change has something to reset; replacing the
  // whole list counts as a payer change once b stands first.
  draft.texts().paidBonuses = "5";
  draft.setStudents({student("b", 0), student("c", std::nullopt)});
  EXPECT_EQ(draft.texts().paidBonuses, "0");
  draft.setStudents({});
  EXPECT_EQ(draft.payer(), nullptr);
}

struct RuleCase {
  const char* name;
  std::optional<std::string> (*rule)(std::optional<std::string_view>);
  const char* text;
  std::optional<std::string> message;
};

class TicketFieldRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(TicketFieldRule, AnswersItsMessage) {
  const RuleCase& c = GetParam();
  EXPECT_EQ(c.rule(std::string_view(c.text)), c.message);
}

// kRuleCases keeps the c_str() pointers of these two strings, so they must live as long as the
// table and stand before it: objects in one file are initialized in the order they are written.
const std::string k100Letters(100, 'a');
const std::string k101Letters(101, 'a');

// Each limit is tried at its last accepted value and the next one: 100 and 101 letters, 100000 and
// 100001. The long run of nines does not fit 64 bits, yet it is answered with the maximum's
// message and not as a malformed number. Zero is accepted as an amount.
const RuleCase kRuleCases[] = {
    {"name_100", &TicketFormValidator::validateName, k100Letters.c_str(), std::nullopt},
    {"name_101", &TicketFormValidator::validateName, k101Letters.c_str(), "Максимальная длина — 100 символов"},
    {"name_blanks", &TicketFormValidator::validateName, "   ", "Обязательно для заполнения"},
    {"amount_100000", &TicketFormValidator::validateAmount, "100000", std::nullopt},
    {"amount_100001", &TicketFormValidator::validateAmount, "100001", "Максимальное значение — 100000"},
    {"amount_0", &TicketFormValidator::validateAmount, "0", std::nullopt},
    {"amount_blank", &TicketFormValidator::validateAmount, " ", "Обязательно для заполнения"},
    {"amount_negative", &TicketFormValidator::validateAmount, "-1", "Введите корректное число"},
    {"amount_word", &TicketFormValidator::validateAmount, "пять", "Введите корректное число"},
    {"money_10000000", &TicketFormValidator::validateMoney, "10000000", std::nullopt},
    {"money_10000001", &TicketFormValidator::validateMoney, "10000001", "Максимальное значение — 10000000"},
    {"money_huge", &TicketFormValidator::validateMoney, "99999999999999999999", "Максимальное значение — 10000000"},
    {"money_blank", &TicketFormValidator::validateMoney, "", "Обязательно для заполнения"},
    {"money_negative", &TicketFormValidator::validateMoney, "-5", "Введите корректную сумму"},
};

INSTANTIATE_TEST_SUITE_P(Rules, TicketFieldRule, ::testing::ValuesIn(kRuleCases), testing::CaseName());

struct BonusCase {
  const char* name;
  const char* text;
  std::optional<std::int64_t> balance;
  std::optional<std::string> message;
};

class TicketBonusRule : public ::testing::TestWithParam<BonusCase> {};

TEST_P(TicketBonusRule, ChecksAgainstThePayersBalance) {
  const BonusCase& c = GetParam();
  EXPECT_EQ(TicketFormValidator::validatePaidBonuses(std::string_view(c.text), c.balance), c.message);
}

// Zero points pass even when the balance is -5, so the comparison with the balance must not catch
// a sale that spends nothing. No balance works like a balance of 0. A number too long for 64 bits
// is reported as more than the balance, while "1.5" and "-1" count as malformed.
const BonusCase kBonusCases[] = {
    {"more_than_balance", "150", 100, "Недостаточно бонусов (доступно: 100)"},
    {"all_of_balance", "100", 100, std::nullopt},
    {"no_balance_zero", "0", std::nullopt, std::nullopt},
    {"no_balance_some", "1", std::nullopt, "Недостаточно бонусов (доступно: 0)"},
    {"zero_below_a_negative_balance", "0", -5, std::nullopt},
    {"longer_than_64_bits", "99999999999999999999999", 100, "Недостаточно бонусов (доступно: 100)"},
    {"blank", "  ", 100, "Укажите количество бонусов"},
    {"fraction", "1.5", 100, "Некорректное количество бонусов"},
    {"negative", "-1", 100, "Некорректное количество бонусов"},
};

INSTANTIATE_TEST_SUITE_P(Bonuses, TicketBonusRule, ::testing::ValuesIn(kBonusCases), testing::CaseName());

}  // namespace
}  // namespace klemvora
