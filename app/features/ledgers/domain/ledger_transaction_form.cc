/*
 * Holds the rules of the ledger entry form without any widgets: what may be typed, what may be
 * submitted, and how a row is worded on screen. Edits pass through the filters and the two edit
 * methods, which keep the amounts as text; validate() then runs the validator on that text, and
 * submit() turns it into integers once no error is left. The money and bonus ledgers share this
 * code and differ through LedgerTraits, chiefly in the unit suffix and in whether a write-off is
 * bounded by the balance.
 */
#include "features/ledgers/domain/ledger_transaction_form.h"

#include <utility>

#include "core/utils/app_validators.h"
#include "core/utils/text.h"

namespace klemvora {
namespace {

// None both for absent text and for text that is no integer; callers that must tell the two apart
// ask isBlank() first.
std::optional<BigInt> readInteger(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return BigInt::parse(text::trim(*text));
}

bool isBlank(std::optional<std::string_view> text) { return !text || text::trim(*text).empty(); }

// No student counts as not female, so the labels below fall back to the masculine form.
bool isFemale(const std::optional<StudentModel>& student) {
  return student && student->gender == StudentGender::female;
}

}  // namespace

// Text that does not parse counts as empty too. The validators report such text in their own field
// first, so here it matters for the other amount's field.
template <class Ledger>
bool LedgerTransactionFormValidator<Ledger>::isEmptyOrZero(std::optional<std::string_view> text) {
  if (isBlank(text)) return true;
  const std::optional<BigInt> value = readInteger(text);
  return !value || *value == BigInt(0);
}

// A blank field passes, as does "0"; "-5" or "abc" gets the ledger's message. Whether both amounts
// may be missing is decided by the callers, which see the pair.
template <class Ledger>
std::optional<std::string> LedgerTransactionFormValidator<Ledger>::validateAmount(
    std::optional<std::string_view> value) {
  if (isBlank(value)) return std::nullopt;
  const std::optional<BigInt> amount = readInteger(value);
  if (!amount || *amount < BigInt(0)) return std::string(LedgerTraits<Ledger>::kInvalidAmountMessage);
  return std::nullopt;
}

template <class Ledger>
std::optional<std::string> LedgerTransactionFormValidator<Ledger>::validateDebit(std::optional<std::string_view> debit,
                                                                                std::string_view creditText) {
  if (auto message = validateAmount(debit)) return message;
  if (isEmptyOrZero(debit) && isEmptyOrZero(creditText)) return std::string(kDebitMissingMessage);
  return std::nullopt;
}

// The checks run from the field itself outwards: its format, then the pair of amounts, then the
// student, then the balance. The first failure is the one shown.
template <class Ledger>
std::optional<std::string> LedgerTransactionFormValidator<Ledger>::validateCredit(
    std::optional<std::string_view> credit, std::string_view debitText, bool hasStudent,
    std::optional<BigInt> available) {
  if (auto message = validateAmount(credit)) return message;
  if (isEmptyOrZero(credit) && isEmptyOrZero(debitText)) return std::string(kCreditMissingMessage);
  // Compiled for the bonus ledger only; for money, `hasStudent` and `available` have no effect.
  if constexpr (LedgerTraits<Ledger>::kWriteOffWithinBalance) {
    const BigInt amount = readInteger(credit).value_or(BigInt(0));
    if (amount > BigInt(0)) {
      if (!hasStudent) return std::string(kPickStudentFirstMessage);
      // An unknown balance counts as 0, so a positive write-off is refused until one is given.
      // With 7 available, 7 passes and 10 answers "Недостаточно бонусов (доступно: 7)".
      const BigInt limit = available.value_or(BigInt(0));
      if (amount > limit) return "Недостаточно бонусов (доступно: " + limit.toString() + ")";
    }
  }
  return std::nullopt;
}

template <class Ledger>
std::optional<std::string> LedgerTransactionFormValidator<Ledger>::validateDescription(
    std::optional<std::string_view> description) {
  if (isBlank(description)) return std::nullopt;
  return AppValidators::maxLength(description, LedgerTransactionForm<Ledger>::kDescriptionMaxLength);
}

// The amounts are set directly, not through editDebit() and editCredit(), which would zero one of
// them: a stored row with both sides filled opens with both.
template <class Ledger>
LedgerTransactionForm<Ledger>::LedgerTransactionForm(std::optional<Model> edited) : edited_(std::move(edited)) {
  if (!edited_) return;
  student_ = edited_->student;
  debit_ = edited_->debit.toString();
  credit_ = edited_->credit.toString();
  description_ = edited_->description;
}

// A row is meant to go one way, so typing one amount resets the other: with credit "20", entering
// debit "50" leaves credit "0". Clearing the debit only puts "0" in it and leaves the credit
// alone.
template <class Ledger>
void LedgerTransactionForm<Ledger>::editDebit(std::string text) {
  debit_ = std::move(text);
  if (text::trim(debit_).empty()) {
    debit_ = "0";
  } else {
    credit_ = "0";
  }
}

template <class Ledger>
void LedgerTransactionForm<Ledger>::editCredit(std::string text) {
  credit_ = std::move(text);
  if (text::trim(credit_).empty()) {
    credit_ = "0";
  } else {
    debit_ = "0";
  }
}

template <class Ledger>
TextEditingValue LedgerTransactionForm<Ledger>::filterAmount(const TextEditingValue& before,
                                                             const TextEditingValue& edited) {
  // Runs before the edit reaches the field, so a refused edit is never
  // shown (nor reported to the mirror of the other amount).
  TextEditingValue result = AppInputFormatters::digitsWithoutLeadingZeros().formatEditUpdate(edited);
  // The limit applies to the formatted text, and an edit over it is dropped whole, not cut, so a
  // long paste changes nothing.
  if (result.text.size() > kAmountMaxLength) return before;
  return result;
}

// Counts UTF-16 units, the same measure as descriptionLength(), so the counter and the limit
// agree; an emoji outside the basic plane takes two.
template <class Ledger>
TextEditingValue LedgerTransactionForm<Ledger>::filterDescription(const TextEditingValue& before,
                                                                  const TextEditingValue& edited) {
  return text::utf16Length(edited.text) > kDescriptionMaxLength ? before : edited;
}

template <class Ledger>
std::size_t LedgerTransactionForm<Ledger>::descriptionLength() const {
  return text::utf16Length(description_);
}

template <class Ledger>
typename LedgerTransactionForm<Ledger>::Errors LedgerTransactionForm<Ledger>::validate(
    std::optional<BigInt> balance) const {
  // The fields are checked independently, so one pass can fill several messages; with both amounts
  // 0, debit and credit each get theirs.
  Errors errors;
  // An edit keeps the row's student whatever it is (the field is disabled),
  // even when that student is gone from the file: only a new row needs one.
  const bool hasStudent = student_.has_value() || isEditing();
  if (!hasStudent) errors.student = std::string(Validator::kStudentMessage);
  errors.debit = Validator::validateDebit(debit_, credit_);
  // A row whose student is gone has no account left to draw on: it may keep
  // or lower what it takes off itself, never take more.
  if (!balance && isEditing() && !student_) balance = BigInt(0);
  std::optional<BigInt> available;
  // The edited row goes along because a balance summed over live rows already contains that row's
  // amounts; a new row has none to account for and passes null.
  if (balance) available = Validator::availableForWriteOff(*balance, edited_ ? &*edited_ : nullptr);
  errors.credit = Validator::validateCredit(credit_, debit_, hasStudent, available);
  errors.description = Validator::validateDescription(description_);
  return errors;
}

template <class Ledger>
std::optional<LedgerTransactionFormModel<Ledger>> LedgerTransactionForm<Ledger>::submit(std::optional<BigInt> balance) {
  // Set before the checks, so a refused attempt counts as submitted too.
  submitted_ = true;
  // Past this check each amount is blank or a non-negative integer, so value_or() below only turns
  // a blank into 0.
  if (validate(balance).any()) return std::nullopt;
  // An update writes the amounts and the description only, never the student.
  return LedgerTransactionFormModel<Ledger>{student_ ? student_->id : std::string(),
                                            readInteger(debit_).value_or(BigInt(0)),
                                            readInteger(credit_).value_or(BigInt(0)), description_};
}

template <class Ledger>
std::string LedgerTransactionTexts<Ledger>::amount(const BigInt& value) {
  return value.toString() + std::string(LedgerTraits<Ledger>::kUnitSuffix);
}

// Debit is tested first here and credit first in listTitle(), which matters only when both are
// positive: a money row with debit 30 and credit 10 reads "+30 ₽" here and "-10 ₽" in the list.
template <class Ledger>
std::string LedgerTransactionTexts<Ledger>::detailTitle(const LedgerTransactionModel<Ledger>& row) {
  if (row.debit > BigInt(0)) return "+" + amount(row.debit);
  if (row.credit > BigInt(0)) return "-" + amount(row.credit);
  return "Сумма не указана";
}

template <class Ledger>
std::string LedgerTransactionTexts<Ledger>::listTitle(const LedgerTransactionModel<Ledger>& row) {
  if (row.credit > BigInt(0)) return "-" + amount(row.credit);
  if (row.debit > BigInt(0)) return "+" + amount(row.debit);
  return "Сумма не указана";
}

template <class Ledger>
std::string LedgerTransactionTexts<Ledger>::studentLabel(const std::optional<StudentModel>& student) {
  return isFemale(student) ? "Студентка" : "Студент";
}

template <class Ledger>
std::string LedgerTransactionTexts<Ledger>::studentName(const std::optional<StudentModel>& student) {
  return student ? student->fullName() : std::string("Неизвестный студент");
}

// Only the ending varies: "студентки" for a woman, "студента" otherwise.
template <class Ledger>
std::string LedgerTransactionTexts<Ledger>::debitLabel(const std::optional<StudentModel>& student) {
  return std::string("Зачислено на счет студент") + (isFemale(student) ? "ки" : "а");
}

template <class Ledger>
std::string LedgerTransactionTexts<Ledger>::creditLabel(const std::optional<StudentModel>& student) {
  return std::string("Списано со счета студент") + (isFemale(student) ? "ки" : "а");
}

// The placeholder replaces an empty description only; one made of spaces is returned as it is.
template <class Ledger>
std::string LedgerTransactionTexts<Ledger>::description(const LedgerTransactionModel<Ledger>& row) {
  return row.description.empty() ? std::string("Не задано") : row.description;
}

// The member templates are defined in this .cc, so other files can link only to the instances
// listed here; a further ledger tag needs its own three lines and a LedgerTraits specialization.
template class LedgerTransactionFormValidator<MoneyLedger>;
template class LedgerTransactionFormValidator<BonusLedger>;
template class LedgerTransactionForm<MoneyLedger>;
template class LedgerTransactionForm<BonusLedger>;
template class LedgerTransactionTexts<MoneyLedger>;
template class LedgerTransactionTexts<BonusLedger>;

}  // namespace klemvora
