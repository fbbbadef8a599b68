// The student form's checks and input filters, and the gendered texts and
// call link of a student's page.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "features/students/domain/student_form_validator.h"
#include "features/students/domain/student_texts.h"

namespace klemvora {
namespace {

// Feeds edge values to the functions behind the student form and the student's page and compares
// the exact texts they return. A check answers nullopt for an accepted value and otherwise the
// message for the user, while an input filter answers only yes or no. The text functions choose
// their word endings from the gender, and the last two format a balance and a call link. The tests
// share no state, so their order does not matter.
struct PhoneCase {
  const char* name;
  std::optional<std::string> text;
  std::optional<std::string> message;
};

class PhoneCheck : public ::testing::TestWithParam<PhoneCase> {};

// A value of blanks is reported as absent, not as too short, so the required check comes first. "
// 12 " has four characters but counts as two.
TEST_P(PhoneCheck, RequiredThenThreeToThirtyAfterTrimming) {
  EXPECT_EQ(StudentFormValidator::validatePhone(GetParam().text), GetParam().message);
}

// Both limits are inclusive: 3 and 30 characters pass, 2 and 31 do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhoneCheck,
    ::testing::Values(PhoneCase{"Absent", std::nullopt, "Обязательно для заполнения"},
                      PhoneCase{"Blank", "   ", "Обязательно для заполнения"},
                      PhoneCase{"TwoCharacters", " 12 ", "Минимальная длина — 3 символов"},
                      PhoneCase{"Three", "123", std::nullopt},
                      PhoneCase{"Thirty", std::string(30, '1'), std::nullopt},
                      PhoneCase{"ThirtyOne", std::string(31, '1'), "Максимальная длина — 30 символов"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StudentFieldCheck, BlankFailsOnlyARequiredFieldAndLengthCountsTrimmed) {
  EXPECT_EQ(StudentFormValidator::validateField("  ", true), "Обязательно для заполнения");
  EXPECT_EQ(StudentFormValidator::validateField(std::nullopt, false), std::nullopt);
  // 102 characters with the blanks, 100 without them, which is just within the limit.
  EXPECT_EQ(StudentFormValidator::validateField(" " + std::string(100, 'a') + " ", true), std::nullopt);
  // An optional field may be blank but is still held to the length limit.
  EXPECT_NE(StudentFormValidator::validateField(std::string(101, 'a'), false), std::nullopt);
}

TEST(StudentInputFilters, RefuseWhatTheFieldsMustNotHold) {
  EXPECT_TRUE(StudentFormValidator::acceptsPhoneInput(""));
  EXPECT_TRUE(StudentFormValidator::acceptsPhoneInput("+7 (900) 000-00-01"));
  EXPECT_FALSE(StudentFormValidator::acceptsPhoneInput("8900a"));
  // They look like digits but are other characters, each several bytes long in UTF-8; being a
  // digit in Unicode is not enough.
  EXPECT_FALSE(StudentFormValidator::acceptsPhoneInput("８９"));  // full-width digits
  EXPECT_TRUE(StudentFormValidator::acceptsCleanSpacing(""));
  EXPECT_TRUE(StudentFormValidator::acceptsCleanSpacing("Анна-Мария Ли"));
  // A blank or hyphen is refused at the start and when doubled, while the accepted name above has
  // one of each between letters.
  for (const char* refused : {" Анна", "-Анна", "Анна  Мария", "Анна--Мария"}) {
    EXPECT_FALSE(StudentFormValidator::acceptsCleanSpacing(refused)) << refused;
  }
}

TEST(StudentTexts, TakeTheirEndingsFromTheGenderAndTheLinkKeepsDigitsAndPlus) {
  using namespace student_texts;
  EXPECT_EQ(deletedBanner(StudentGender::female), "Студентка удалена.");
  // An unknown gender takes the masculine wording.
  EXPECT_EQ(deletedBanner(StudentGender::unknown), "Студент удален.");
  EXPECT_EQ(addedTitle(StudentGender::female), "Добавлена в систему");
  EXPECT_EQ(ticketsLink(StudentGender::female), "Абонементы студентки");
  EXPECT_EQ(ticketsLink(StudentGender::male), "Абонементы студента");
  EXPECT_EQ(deleteTitle(StudentGender::female), "Удалить студентку?");
  // Both the noun and the verb form follow the gender, as the masculine text in the next check
  // shows.
  EXPECT_EQ(deleteText(StudentGender::female, "Анна Ли"), "Студентка Анна Ли будет удалена из базы данных.");
  EXPECT_EQ(deleteText(StudentGender::male, "Иван"), "Студент Иван будет удален из базы данных.");
  EXPECT_EQ(deleteFailedToast(StudentGender::female), "Не удалось удалить студентку");
  // Here the verb agrees with the phone number, so it stays masculine even for a female student;
  // only the last word changes.
  EXPECT_EQ(deletePhoneText(StudentGender::female, "123"), "Номер 123 будет удален из списка телефонов студентки.");
  EXPECT_EQ(referrerTitle(StudentGender::female), "Пригласила");
  EXPECT_EQ(moneyBalance(-1500), "-1500 ₽");
  // A balance that is not known shows as an ellipsis, so it cannot be taken for zero.
  EXPECT_EQ(moneyBalance(std::nullopt), "…");
  EXPECT_EQ(telUri("+7 (900) 123-45-67"), "tel:+79001234567");
  // A text without digits or a plus leaves the bare scheme: the function does not report it.
  EXPECT_EQ(telUri("нет номера"), "tel:");
}

}  // namespace
}  // namespace klemvora
