// The template rules without a database: the Russian plural of the period
// units, and the dialog's field checks at their boundaries.

#include <glib.h>
#include <gtest/gtest.h>

#include "core/utils/text.h"
#include "features/ticket_templates/domain/ticket_template_form_validator.h"
#include "features/ticket_templates/domain/ticket_template_static_utils.h"
#include "support/param_names.h"

namespace klemvora {
namespace {

using U = TicketTemplateStaticUtils;

// A number with the word expected for it in units 1 (days), 2 (weeks) and 3 (months).
struct PluralCase {
  std::string name;
  std::int64_t n;
  const char* days;
  const char* weeks;
  const char* months;
};
// Google Test finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes.
void PrintTo(const PluralCase& c, std::ostream* os) { *os << c.name; }

// The last two digits decide first: 11, 12, 19, 111 and 112 take the plural of "many" whatever
// their last digit. Otherwise the last digit does: 21 and 101 follow 1, 122 follows 2. The sign is
// ignored, so -2 reads as 2. INT64_MIN has no positive 64-bit counterpart, so it can't simply be
// negated; it ends in 08 and takes "many".
const PluralCase kPluralCases[] = {
    {"0", 0, "дней", "недель", "месяцев"},    {"1", 1, "день", "неделя", "месяц"},
    {"4", 4, "дня", "недели", "месяца"},      {"11", 11, "дней", "недель", "месяцев"},
    {"12", 12, "дней", "недель", "месяцев"},  {"19", 19, "дней", "недель", "месяцев"},
    {"20", 20, "дней", "недель", "месяцев"},  {"21", 21, "день", "неделя", "месяц"},
    {"101", 101, "день", "неделя", "месяц"},  {"111", 111, "дней", "недель", "месяцев"},
    {"112", 112, "дней", "недель", "месяцев"}, {"122", 122, "дня", "недели", "месяца"},
    {"minus2", -2, "дня", "недели", "месяца"}, {"min64", INT64_MIN, "дней", "недель", "месяцев"},
};

class PluralTest : public ::testing::TestWithParam<PluralCase> {};

// countForm, the unit choice of the dialog in its order, and the unit text.
TEST_P(PluralTest, EveryUnitAgreesWithTheNumber) {
  const PluralCase& c = GetParam();
  EXPECT_EQ(U::countForm(c.n, U::kDays), c.days);
  const std::map<std::int64_t, std::string> formats = U::getLimitFormats(c.n);
  ASSERT_EQ(formats.size(), 3u);
  // The map is ordered by key, so the dialog's first choice is the day unit.
  EXPECT_EQ(formats.begin()->first, 1);
  EXPECT_EQ(formats.at(1), c.days);
  EXPECT_EQ(formats.at(2), c.weeks);
  EXPECT_EQ(formats.at(3), c.months);
  EXPECT_EQ(U::getLimitFormatText(c.n, 2), c.weeks);
  // Unit 3 goes through the model, unit 2 through the static function above; both must give the
  // word from the same table.
  EXPECT_EQ((TicketTemplateModel{.limitFormat = 3, .limitValue = c.n}.limitFormatText()), c.months);
}

INSTANTIATE_TEST_SUITE_P(Numbers, PluralTest, ::testing::ValuesIn(kPluralCases), testing::CaseName());

TEST(TicketTemplateModelTest, UnknownUnitAndPriceTexts) {
  // The units run from 1 to 3; 4 and 0 lie just outside and give an empty text, not an error.
  EXPECT_EQ(U::getLimitFormatText(5, 4), "");
  EXPECT_EQ(U::getLimitFormatText(5, 0), "");
  EXPECT_EQ(TicketTemplateModel{.price = 0}.priceText(), "бесплатно");
  EXPECT_EQ(TicketTemplateModel{.price = 1500}.priceText(), "1500");
}

// The expected message of the three checks for one input. No message means the text is accepted;
// no text stands for an absent value, apart from an empty one.
struct NumberCase {
  std::string name;
  std::optional<std::string> text;
  std::optional<std::string> price;
  std::optional<std::string> amount;
  std::optional<std::string> limit;
};
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

// Must stay above the table, which copies it during start-up: globals in one source file are
// initialized in the order they are written.
const std::string kRequired = "Обязательно для заполнения";
// Each limit appears with its maximum and one more: 1000 for the amount, 3650 for the period,
// 10000000 for the price. " 3650 " shows that blanks around the number are dropped, "12а" that a
// trailing letter rejects the whole text. Digits too long for 64 bits must report the maximum, not
// a malformed number.
const NumberCase kNumberCases[] = {
    {"Absent", std::nullopt, kRequired, kRequired, kRequired},
    {"Empty", "", kRequired, kRequired, kRequired},
    {"Blanks", "  \t", kRequired, kRequired, kRequired},
    {"Zero", "0", std::nullopt, std::nullopt, std::nullopt},
    {"Negative", "-1", "Введите корректную стоимость", "Введите корректное количество",
     "Введите корректное значение срока"},
    {"NotANumber", "12а", "Введите корректную стоимость", "Введите корректное количество",
     "Введите корректное значение срока"},
    {"1000", "1000", std::nullopt, std::nullopt, std::nullopt},
    {"1001", "1001", std::nullopt, "Максимальное количество — 1000", std::nullopt},
    {"3650", " 3650 ", std::nullopt, "Максимальное количество — 1000", std::nullopt},
    {"3651", "3651", std::nullopt, "Максимальное количество — 1000", "Максимальный срок — 3650"},
    {"TenMillion", "10000000", std::nullopt, "Максимальное количество — 1000", "Максимальный срок — 3650"},
    {"TenMillionAndOne", "10000001", "Максимальная стоимость — 10 000 000", "Максимальное количество — 1000",
     "Максимальный срок — 3650"},
    {"TooLongFor64Bits", "99999999999999999999999", "Максимальная стоимость — 10 000 000",
     "Максимальное количество — 1000", "Максимальный срок — 3650"},
};

class NumberFieldTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberFieldTest, EachMaximumPassesAndOneMoreDoesNot) {
  const NumberCase& c = GetParam();
  // A view into the case's own string, which outlives the calls. An absent text stays absent and
  // doesn't turn into an empty one.
  const std::optional<std::string_view> text = c.text ? std::optional<std::string_view>(*c.text) : std::nullopt;
  EXPECT_EQ(TicketTemplateFormValidator::validatePrice(text), c.price);
  EXPECT_EQ(TicketTemplateFormValidator::validateAmount(text), c.amount);
  EXPECT_EQ(TicketTemplateFormValidator::validateLimitValue(text), c.limit);
}

INSTANTIATE_TEST_SUITE_P(Texts, NumberFieldTest, ::testing::ValuesIn(kNumberCases), testing::CaseName());

// Names compare trimmed and with case folded in every alphabet, against the
// loaded templates only, the edited template's own name excepted.
TEST(TicketTemplateNameTest, TakenNamesAmongTheLoadedTemplates) {
  // The second name carries outer blanks and a ß, so the stored side needs trimming and folding as
  // much as the typed one.
  const std::vector<TicketTemplateModel> loaded{{.id = "t1", .name = "Йога Утро"}, {.id = "t2", .name = "  Straße "}};
  auto check = [&](std::optional<std::string> current, bool edit, std::string_view text) {
    return TicketTemplateFormValidator::validateName(current, loaded, edit, text);
  };
  const std::string taken = "Это название уже занято";
  EXPECT_EQ(check(std::nullopt, false, "  йога утро "), taken);
  EXPECT_EQ(check(std::nullopt, false, "ЙОГА УТРО"), taken);
  // "  Straße " trims to "Straße" and folds to "strasse", which is also what "STRASSE" folds to.
  // Lowering alone would keep the ß.
  EXPECT_EQ(check(std::nullopt, false, "STRASSE"), taken) << "full case folding, not per-letter lowering";
  EXPECT_EQ(check("t1", true, "йога утро"), std::nullopt) << "its own name when editing";
  EXPECT_EQ(check("t1", false, "йога утро"), taken) << "the own id counts only when editing";
  // Editing t2 excuses the name of t2, not the one held by t1.
  EXPECT_EQ(check("t2", true, "йога утро"), taken);
  EXPECT_EQ(check(std::nullopt, false, "Йога Вечер"), std::nullopt) << "a name not loaded is not seen";
  EXPECT_EQ(check(std::nullopt, false, "   "), "Обязательно для заполнения");
  EXPECT_EQ(check(std::nullopt, false, std::string(101, 'a')), "Максимальная длина — 100 символов");
  EXPECT_EQ(check(std::nullopt, false, std::string(100, 'a')), std::nullopt);
  EXPECT_EQ(TicketTemplateFormValidator::validateDescription(std::string(1001, 'a')),
            "Максимальная длина — 1000 символов");
  // Blanks alone are accepted here, while the name check above calls them a missing value.
  EXPECT_EQ(TicketTemplateFormValidator::validateDescription("  "), std::nullopt);
}

// The check compares ASCII and Cyrillic letters as they come and folds
// anything else whole: for every such character, folding it alone must agree
// with GLib's full folding, and a name that leaves the fast letters part-way
// still compares folded.
TEST(TicketTemplateNameTest, LetterByLetterComparisonAgreesWithFullFolding) {
  const std::string taken = "Это название уже занято";
  // One loaded template and no edited one, so nothing is excused and the answer depends on the two
  // names.
  auto takenBy = [](std::string loadedName, std::string_view text) {
    const std::vector<TicketTemplateModel> loaded{{.id = "t", .name = std::move(loadedName)}};
    return TicketTemplateFormValidator::validateName(std::nullopt, loaded, false, text);
  };
  // Covers 1 to 0x7F, then jumps to 0x400 and runs to 0x4FF. Zero is left out because it would end
  // the C string passed to GLib.
  for (gunichar c = 1; c < 0x500; c = c == 0x7F ? 0x400 : c + 1) {
    // Six bytes is the most g_unichar_to_utf8 writes. It adds no terminator, so its returned
    // length sets the string's size.
    char bytes[6];
    const std::string letter(bytes, static_cast<std::size_t>(g_unichar_to_utf8(c, bytes)));
    if (text::trim(letter).empty()) continue;
    // GLib allocates the result; it is copied first and then released with g_free.
    gchar* folded = g_utf8_casefold(letter.c_str(), -1);
    const std::string casefolded(folded);
    g_free(folded);
    SCOPED_TRACE(::testing::Message() << "U+" << std::hex << c);
    // The neighbours keep the character inside the name, where trimming can't reach it, and differ
    // in case themselves: for Ж, "ЯЖz" meets "яжZ". The second check swaps the sides, since either
    // name may hold the unfolded form.
    EXPECT_EQ(takenBy("Я" + letter + "z", "я" + casefolded + "Z"), taken);
    EXPECT_EQ(takenBy("я" + casefolded + "Z", "Я" + letter + "z"), taken);
  }
  struct Pair {
    const char* loaded;
    const char* typed;
    bool same;
  };
  // ß folds to two letters, so equal names can differ in length, whether it comes after plain
  // letters or before them. Ё and е stay different letters. A name that is merely the beginning of
  // the other isn't taken, in either direction.
  const Pair pairs[] = {
      {"Йога Straße", "ЙОГА STRASSE", true}, {"STRASSE Йога", "straße йога", true}, {"Ёлка", "елка", false},
      {"Йога", "Йога Утро", false},          {"Йога Утро", "Йога", false},
      {"ΣΟΦΙΑ", "σοφια", true},              {"Kelvin \xE2\x84\xAA", "kelvin k", true},
  };
  for (const Pair& pair : pairs) {
    EXPECT_EQ(takenBy(pair.loaded, pair.typed), pair.same ? std::optional<std::string>(taken) : std::nullopt)
        << pair.loaded << " / " << pair.typed;
  }
}

}  // namespace
}  // namespace klemvora
