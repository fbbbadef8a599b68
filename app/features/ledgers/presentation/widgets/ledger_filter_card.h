#pragma once

#include <gtkmm.h>

#include <optional>

#include "core/presentation/dialog_layer.h"
#include "core/presentation/widgets/choice_button.h"
#include "core/presentation/widgets/date_time_pickers.h"
#include "core/presentation/widgets/form_scaffold.h"
#include "features/ledgers/domain/ledger_models.h"
#include "features/students/domain/student_model.h"
#include "platform/providers/container.h"

namespace klemvora {

class AppIconButton;

// The "Фильтр" card above a ledger list: the student, the type of rows and
// the first and last local day. Each choice replaces the list's filter,
// which starts the list again, even when the choice equals what is shown.
// The fields only show what was chosen; the filter lives in the ledger's
// filter provider, which the card keeps alive while it is shown.
template <class Ledger>
class LedgerFilterCard : public Gtk::Expander {
 public:
  using Filter = LedgerTransactionsFilterModel<Ledger>;

  // `student`: the student the filter already holds, shown in the field
  // with the card open.
  LedgerFilterCard(ProviderContainer& container, std::optional<StudentModel> student);
  ~LedgerFilterCard() override;

  [[nodiscard]] FormField& studentField() { return student_; }
  [[nodiscard]] ChoiceButton& typeField() { return type_; }
  [[nodiscard]] FormField& fromField() { return from_; }
  [[nodiscard]] FormField& toField() { return to_; }
  [[nodiscard]] DatePicker& fromPicker() { return fromPicker_; }
  [[nodiscard]] DatePicker& toPicker() { return toPicker_; }
  [[nodiscard]] Gtk::Button& clearFromButton();
  [[nodiscard]] Gtk::Button& clearToButton();
  [[nodiscard]] Gtk::Button& resetButton() { return reset_; }
  // The student picker, while shown.
  [[nodiscard]] DialogHandle& picker() { return picker_; }

  // As the picker's choice or the clear button does.
  void chooseStudent(std::optional<StudentModel> student);
  void reset();

 private:
  [[nodiscard]] Filter filter();
  void replace(const Filter& filter);
  void showStudent(const std::optional<StudentModel>& student);
  void showDay(FormField& field, AppIconButton& clear, const std::optional<dates::Instant>& day);
  void openPicker();
  void openingDay(DatePicker& picker, const std::optional<dates::Instant>& day);

  ProviderContainer& container_;
  std::optional<StudentModel> selectedStudent_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 8};
  FormField student_{"Студент", std::nullopt};
  ChoiceButton type_{"Тип транзакции"};
  FormField from_{"Дата от", std::nullopt};
  FormField to_{"Дата по", std::nullopt};
  DatePicker fromPicker_;
  DatePicker toPicker_;
  AppIconButton* clearFrom_ = nullptr;
  AppIconButton* clearTo_ = nullptr;
  Gtk::Button reset_;
  DialogHandle picker_;
  Subscription filter_;
};

using StudentMoneyTransactionsFilterForm = LedgerFilterCard<MoneyLedger>;
using StudentBonusTransactionsFilterForm = LedgerFilterCard<BonusLedger>;

extern template class LedgerFilterCard<MoneyLedger>;
extern template class LedgerFilterCard<BonusLedger>;

}  // namespace klemvora
