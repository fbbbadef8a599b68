#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>

#include "core/presentation/dialog_layer.h"
#include "core/presentation/widgets/form_scaffold.h"
#include "features/ledgers/domain/ledger_transaction_form.h"
#include "platform/providers/container.h"

namespace klemvora {

inline constexpr const char* kLedgerSavedToast = "Данные сохранены";
inline constexpr const char* kLedgerSaveFailedToast = "Ошибка базы данных";

// The sheet in which a ledger row is entered by hand, or the amounts and the
// description of a row are changed (its student stays). It shows the state
// of a LedgerTransactionForm: every rule of the fields lives there, the
// sheet only passes the user's edits in and the form's values out. Nothing
// is checked before the first "Сохранить"; from then on, every change.
template <class Ledger>
class LedgerTransactionSheet : public FormScaffold {
 public:
  using Model = LedgerTransactionModel<Ledger>;
  using Form = LedgerTransactionForm<Ledger>;

  LedgerTransactionSheet(ProviderContainer& container, std::optional<Model> edited, std::function<void()> close);

  // Shows the sheet for `edited` (none: a new row) through `handle`.
  static LedgerTransactionSheet& show(DialogHandle& handle, ProviderContainer& container, std::optional<Model> edited);

  [[nodiscard]] const Form& form() const { return form_; }
  [[nodiscard]] FormField& studentField() { return student_; }
  [[nodiscard]] FormField& debitField() { return debit_; }
  [[nodiscard]] FormField& creditField() { return credit_; }
  [[nodiscard]] MultilineFormField& descriptionField() { return description_; }
  [[nodiscard]] Gtk::Button& cancelButton() { return cancel_; }
  [[nodiscard]] ProgressButton& saveButton() { return save_; }
  // The student picker, while shown.
  [[nodiscard]] DialogHandle& picker() { return picker_; }

  // The student as the picker gives it, or none (the clear button).
  void setStudent(std::optional<StudentModel> student);
  void save();

 private:
  void openPicker();
  void amountEdited(FormField& field);
  void applyAmount(FormField& field);
  // Puts the form's values into the fields, without taking them for edits.
  void showState();
  void showErrors();
  void readBalance();
  void setSaving(bool saving);

  ProviderContainer& container_;
  Form form_;
  std::function<void()> close_;
  FormField& student_;
  FormField& debit_;
  FormField& credit_;
  MultilineFormField description_;
  Gtk::Button& cancel_;
  ProgressButton& save_;
  DialogHandle picker_;
  // The student's bonus balance as last read; the bound of a write-off.
  std::optional<BigInt> balance_;
  // Values are being put into the fields by the sheet itself.
  bool applying_ = false;
  bool saving_ = false;
};

using StudentMoneyTransactionForm = LedgerTransactionSheet<MoneyLedger>;
using StudentBonusTransactionForm = LedgerTransactionSheet<BonusLedger>;

extern template class LedgerTransactionSheet<MoneyLedger>;
extern template class LedgerTransactionSheet<BonusLedger>;

}  // namespace klemvora
