// The entry form of both ledgers without its widgets, and what the detail
// view writes of a row: typed tests, so the twins cannot differ untested.

#include <gtest/gtest.h>

#include "features/ledgers/domain/ledger_transaction_form.h"

namespace klemvora {
namespace {

template <class Ledger>
class LedgerFormTest : public ::testing::Test {
 protected:
  using Form = LedgerTransactionForm<Ledger>;
  static constexpr bool kBonus = std::is_same_v<Ledger, BonusLedger>;
  StudentModel anna{.id = "s1", .firstName = "Анна", .gender = StudentGender::female};

  // Types `text` into an amount field holding `before`, caret at the end.
  static std::string typeAmount(const std::string& before, const std::string& text) {
    const std::string edited = before + text;
    return Form::filterAmount({before, before.size()}, {edited, edited.size()}).text;
  }
};
using Ledgers = ::testing::Types<MoneyLedger, BonusLedger>;
TYPED_TEST_SUITE(LedgerFormTest, Ledgers);

// Typing 5 sets the other side to "0" and disables it; emptying the side
// puts "0" back and enables the other again.
TYPED_TEST(LedgerFormTest, TheAmountsMirrorEachOther) {
  typename TestFixture::Form form;
  EXPECT_EQ(form.debitText(), "0");
  EXPECT_TRUE(form.debitEnabled() && form.creditEnabled());
  form.editCredit("12");
  form.editDebit(this->typeAmount("0", "5"));
  EXPECT_EQ(form.debitText(), "5") << "the leading zero is dropped";
  EXPECT_EQ(form.creditText(), "0");
  EXPECT_FALSE(form.creditEnabled());
  form.editDebit("");
  EXPECT_EQ(form.debitText(), "0");
  EXPECT_TRUE(form.creditEnabled());
}

// Digits only, fifteen at most: a 16th digit is refused and the typed text
// stays; a paste with other characters keeps its digits.
TYPED_TEST(LedgerFormTest, AmountsTakeFifteenDigits) {
  const std::string fifteen = "123456789012345";
  EXPECT_EQ(this->typeAmount("12345678901234", "5"), fifteen);
  EXPECT_EQ(this->typeAmount(fifteen, "6"), fifteen);
  EXPECT_EQ(this->typeAmount("", "1 000,5"), "10005");
  EXPECT_EQ(this->typeAmount("", "-7"), "7");
}

// An empty save names all three; nothing is handed over.
TYPED_TEST(LedgerFormTest, AnEmptySaveShowsThreeMessages) {
  typename TestFixture::Form form;
  EXPECT_FALSE(form.submit(std::nullopt).has_value());
  EXPECT_TRUE(form.submitted());
  const auto errors = form.validate(std::nullopt);
  EXPECT_EQ(errors.student, "Укажите студента");
  EXPECT_EQ(errors.debit, "Укажите сумму зачисления или списания");
  EXPECT_EQ(errors.credit, "Укажите сумму списания или зачисления");
  EXPECT_EQ(errors.description, std::nullopt);
}

// 250 emoji are 500 UTF-16 units: they save, untrimmed; a 251st can be
// neither typed nor pasted.
TYPED_TEST(LedgerFormTest, TheDescriptionHoldsFiveHundredUnits) {
  std::string text;
  for (int i = 0; i < 250; ++i) text += "😀";
  using Form = typename TestFixture::Form;
  EXPECT_EQ(Form::filterDescription({"", 0}, {text, 250}).text, text);
  EXPECT_EQ(Form::filterDescription({text, 250}, {text + "😀", 251}).text, text) << "typed";
  EXPECT_EQ(Form::filterDescription({"", 0}, {text + "😀", 251}).text, "") << "pasted";

  Form form;
  form.setStudent(this->anna);
  form.editDebit("100");
  form.editDescription(" " + text.substr(4) + " ");
  EXPECT_EQ(form.descriptionLength(), 500u);
  const auto model = form.submit(BigInt(0));
  ASSERT_TRUE(model.has_value());
  EXPECT_EQ(model->description, " " + text.substr(4) + " ");
  EXPECT_EQ(model->debit, BigInt(100));
  EXPECT_EQ(model->studentId, "s1");
}

// The bonus write-off stays within the balance: 10 against 7 is refused,
// 7 passes; without a student both messages show. An edited write-off of 20
// at a balance of 0 (the row itself took the 20) saves, 21 does not. Money
// write-offs have no such bound.
TYPED_TEST(LedgerFormTest, BonusWriteOffsStayWithinTheBalance) {
  typename TestFixture::Form form;
  form.editCredit("10");
  const auto noStudent = form.validate(std::nullopt);
  EXPECT_EQ(noStudent.student, "Укажите студента");
  EXPECT_EQ(noStudent.credit, this->kBonus ? std::optional<std::string>("Сначала выберите студента") : std::nullopt);

  form.setStudent(this->anna);
  EXPECT_EQ(form.validate(BigInt(7)).credit,
            this->kBonus ? std::optional<std::string>("Недостаточно бонусов (доступно: 7)") : std::nullopt);
  form.editCredit("7");
  EXPECT_FALSE(form.validate(BigInt(7)).any());

  LedgerTransactionModel<TypeParam> row{.id = "r", .credit = BigInt(20), .student = this->anna};
  typename TestFixture::Form edit(row);
  EXPECT_FALSE(edit.studentEnabled());
  EXPECT_EQ(edit.studentName(), "Анна");
  EXPECT_EQ(edit.creditText(), "20");
  EXPECT_TRUE(edit.submit(BigInt(0)).has_value());
  edit.editCredit("21");
  EXPECT_EQ(edit.submit(BigInt(0)).has_value(), !this->kBonus);
}

// A row whose student was removed from the file keeps no student: its edit
// still saves (amounts and description only), while a new row needs one. A
// bonus write-off of such a row may stay or shrink, never grow: there is no
// account left to take more from.
TYPED_TEST(LedgerFormTest, AnEditedRowWithoutItsStudentSaves) {
  LedgerTransactionModel<TypeParam> row{.id = "r", .credit = BigInt(20), .description = "за май"};
  typename TestFixture::Form edit(row);
  EXPECT_FALSE(edit.studentEnabled());
  edit.editDescription("за июнь");
  const auto kept = edit.submit(std::nullopt);
  ASSERT_TRUE(kept.has_value()) << edit.validate(std::nullopt).student.value_or("");
  EXPECT_EQ(kept->credit, BigInt(20));
  EXPECT_EQ(kept->description, "за июнь");
  edit.editCredit("5");
  EXPECT_TRUE(edit.submit(std::nullopt).has_value());
  edit.editCredit("21");
  const auto more = edit.validate(std::nullopt);
  EXPECT_EQ(more.student, std::nullopt);
  EXPECT_EQ(more.credit,
            this->kBonus ? std::optional<std::string>("Недостаточно бонусов (доступно: 20)") : std::nullopt);

  typename TestFixture::Form fresh;
  fresh.editDebit("100");
  EXPECT_FALSE(fresh.submit(std::nullopt).has_value());
  EXPECT_EQ(fresh.validate(std::nullopt).student, "Укажите студента");
}

// The detail's title and labels: the deposit first, " ₽" on money only;
// labels by gender, and a row without a student.
TYPED_TEST(LedgerFormTest, DetailTexts) {
  using Texts = LedgerTransactionTexts<TypeParam>;
  const std::string unit = this->kBonus ? "" : " ₽";
  LedgerTransactionModel<TypeParam> row{.id = "r", .credit = BigInt(300), .debit = BigInt(1500)};
  EXPECT_EQ(Texts::detailTitle(row), "+1500" + unit);
  EXPECT_EQ(Texts::listTitle(row), "-300" + unit);
  row.debit = BigInt(0);
  EXPECT_EQ(Texts::detailTitle(row), "-300" + unit);
  row.credit = BigInt(0);
  EXPECT_EQ(Texts::detailTitle(row), "Сумма не указана");
  EXPECT_EQ(Texts::description(row), "Не задано");

  const StudentModel boris{.id = "s2", .firstName = "Борис", .gender = StudentGender::male};
  EXPECT_EQ(Texts::studentLabel(this->anna), "Студентка");
  EXPECT_EQ(Texts::debitLabel(this->anna), "Зачислено на счет студентки");
  EXPECT_EQ(Texts::creditLabel(boris), "Списано со счета студента");
  EXPECT_EQ(Texts::studentLabel(std::nullopt), "Студент");
  EXPECT_EQ(Texts::studentName(std::nullopt), "Неизвестный студент");
  EXPECT_EQ(Texts::debitLabel(std::nullopt), "Зачислено на счет студента");
}

}  // namespace
}  // namespace klemvora
