#pragma once

// The entry form of both ledgers without its widgets: the field checks, the
// rules that tie the two amount fields together, the input limits, and the
// form model a save hands over. The sheet only shows this state.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/utils/app_input_formatters.h"
#include "features/ledgers/domain/ledger_models.h"
#include "features/ledgers/domain/ledger_traits.h"

namespace klemvora {

template <class Ledger>
class LedgerTransactionFormValidator {
 public:
  LedgerTransactionFormValidator() = delete;

  static constexpr std::string_view kStudentMessage = "Укажите студента";
  static constexpr std::string_view kDebitMissingMessage = "Укажите сумму зачисления или списания";
  static constexpr std::string_view kCreditMissingMessage = "Укажите сумму списания или зачисления";
  static constexpr std::string_view kPickStudentFirstMessage = "Сначала выберите студента";

  // A blank text, one that reads as the integer 0, and one that does not
  // read as an integer at all.
  [[nodiscard]] static bool isEmptyOrZero(std::optional<std::string_view> text);

  [[nodiscard]] static std::optional<std::string> validateDebit(std::optional<std::string_view> debit,
                                                                std::string_view creditText);
  // For the bonus ledger a write-off above 0 also needs a student, and at
  // most `available` bonus points (see availableForWriteOff); the money
  // ledger ignores both.
  [[nodiscard]] static std::optional<std::string> validateCredit(std::optional<std::string_view> credit,
                                                                 std::string_view debitText, bool hasStudent,
                                                                 std::optional<BigInt> available);
  [[nodiscard]] static std::optional<std::string> validateDescription(std::optional<std::string_view> description);

  // What a write-off may take off: the student's balance read fresh, plus
  // what the edited row already takes off and minus what it puts on, so a
  // row never counts against itself.
  [[nodiscard]] static BigInt availableForWriteOff(BigInt balance, const LedgerTransactionModel<Ledger>* edited) {
    return edited == nullptr ? balance : balance + edited->credit - edited->debit;
  }

 private:
  [[nodiscard]] static std::optional<std::string> validateAmount(std::optional<std::string_view> value);
};

// The state of one entry form: adding (no row) or editing a row.
template <class Ledger>
class LedgerTransactionForm {
 public:
  using Model = LedgerTransactionModel<Ledger>;
  using Validator = LedgerTransactionFormValidator<Ledger>;

  // Characters an amount field holds, UTF-16 units the description holds.
  static constexpr std::size_t kAmountMaxLength = 15;
  static constexpr std::size_t kDescriptionMaxLength = 500;

  struct Errors {
    std::optional<std::string> student;
    std::optional<std::string> debit;
    std::optional<std::string> credit;
    std::optional<std::string> description;
    [[nodiscard]] bool any() const { return student || debit || credit || description; }
  };

  explicit LedgerTransactionForm(std::optional<Model> edited = std::nullopt);

  [[nodiscard]] bool isEditing() const { return edited_.has_value(); }
  [[nodiscard]] const std::optional<Model>& edited() const { return edited_; }
  // The student can be chosen only for a new row.
  [[nodiscard]] bool studentEnabled() const { return !isEditing(); }
  [[nodiscard]] const std::optional<StudentModel>& student() const { return student_; }
  [[nodiscard]] std::string studentName() const { return student_ ? student_->fullName() : std::string(); }
  [[nodiscard]] const std::string& debitText() const { return debit_; }
  [[nodiscard]] const std::string& creditText() const { return credit_; }
  [[nodiscard]] const std::string& description() const { return description_; }
  // Once a save was tried, every field is checked again after each change.
  [[nodiscard]] bool submitted() const { return submitted_; }

  // Each amount field is enabled while the other one is empty or zero.
  [[nodiscard]] bool debitEnabled() const { return Validator::isEmptyOrZero(credit_); }
  [[nodiscard]] bool creditEnabled() const { return Validator::isEmptyOrZero(debit_); }

  void setStudent(std::optional<StudentModel> student) { student_ = std::move(student); }
  // The user changed a field (after its input filter). Emptying an amount
  // puts "0" back into it; typing one sets the other side to "0".
  void editDebit(std::string text);
  void editCredit(std::string text);
  void editDescription(std::string text) { description_ = std::move(text); }

  // The amount fields' filter: digits only, no leading zeros; an edit that
  // would go past kAmountMaxLength is refused and the text stays as it was.
  [[nodiscard]] static TextEditingValue filterAmount(const TextEditingValue& before, const TextEditingValue& edited);
  // The description's filter: an edit, typed or pasted, that would go past
  // kDescriptionMaxLength UTF-16 units is refused whole.
  [[nodiscard]] static TextEditingValue filterDescription(const TextEditingValue& before,
                                                          const TextEditingValue& edited);
  // The counter under the description, in the validator's units.
  [[nodiscard]] std::size_t descriptionLength() const;

  // Every message; `balance` is the student's bonus balance read fresh (the
  // bonus ledger's write-off check), none when not known.
  [[nodiscard]] Errors validate(std::optional<BigInt> balance) const;
  // Marks the form submitted; the form model when every field passes.
  [[nodiscard]] std::optional<LedgerTransactionFormModel<Ledger>> submit(std::optional<BigInt> balance);

 private:
  std::optional<Model> edited_;
  std::optional<StudentModel> student_;
  std::string debit_ = "0";
  std::string credit_ = "0";
  std::string description_;
  bool submitted_ = false;
};

// What the detail view and the list rows write of a row.
template <class Ledger>
class LedgerTransactionTexts {
 public:
  LedgerTransactionTexts() = delete;
  // "1500 ₽" for money, "1500" for bonus points.
  [[nodiscard]] static std::string amount(const BigInt& value);
  // The detail's title: the deposit first ("+1500 ₽"), else the write-off
  // ("-300 ₽"), else "Сумма не указана".
  [[nodiscard]] static std::string detailTitle(const LedgerTransactionModel<Ledger>& row);
  // The list row's title: the write-off first, so a row with both sides
  // above 0 shows as a write-off.
  [[nodiscard]] static std::string listTitle(const LedgerTransactionModel<Ledger>& row);
  // "Студент" or "Студентка".
  [[nodiscard]] static std::string studentLabel(const std::optional<StudentModel>& student);
  [[nodiscard]] static std::string studentName(const std::optional<StudentModel>& student);
  [[nodiscard]] static std::string debitLabel(const std::optional<StudentModel>& student);
  [[nodiscard]] static std::string creditLabel(const std::optional<StudentModel>& student);
  [[nodiscard]] static std::string description(const LedgerTransactionModel<Ledger>& row);
};

using StudentMoneyTransactionFormValidator = LedgerTransactionFormValidator<MoneyLedger>;
using StudentBonusTransactionFormValidator = LedgerTransactionFormValidator<BonusLedger>;

extern template class LedgerTransactionFormValidator<MoneyLedger>;
extern template class LedgerTransactionFormValidator<BonusLedger>;
extern template class LedgerTransactionForm<MoneyLedger>;
extern template class LedgerTransactionForm<BonusLedger>;
extern template class LedgerTransactionTexts<MoneyLedger>;
extern template class LedgerTransactionTexts<BonusLedger>;

}  // namespace klemvora
