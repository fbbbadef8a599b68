#pragma once

#include <gtkmm.h>

#include <optional>

#include "core/presentation/dialog_layer.h"
#include "core/presentation/widgets/choice_button.h"
#include "core/presentation/widgets/filter_card.h"
#include "features/ledgers/domain/ledger_models.h"
#include "features/students/presentation/widgets/filter_student_field.h"
#include "platform/providers/container.h"

namespace klemvora {

// The "Фильтр" card above a ledger list: the student, the type of rows and
// the first and last local day. Each choice replaces the list's filter,
// which starts the list again, even when the choice equals what is shown.
// The fields only show what was chosen; the filter lives in the ledger's
// filter provider, which the card keeps alive while it is shown.
template <class Ledger>
class LedgerFilterCard : public FilterCard {
 public:
  using Filter = LedgerTransactionsFilterModel<Ledger>;

  // `student`: the student the filter already holds, shown in the field
  // with the card open.
  LedgerFilterCard(ProviderContainer& container, std::optional<StudentModel> student);
  ~LedgerFilterCard() override;

  [[nodiscard]] FilterStudentField& studentField() { return student_; }
  [[nodiscard]] ChoiceButton& typeField() { return type_; }
  [[nodiscard]] FormField& fromField() { return from_.field(); }
  [[nodiscard]] FormField& toField() { return to_.field(); }
  [[nodiscard]] DatePicker& fromPicker() { return from_.picker(); }
  [[nodiscard]] DatePicker& toPicker() { return to_.picker(); }
  [[nodiscard]] Gtk::Button& clearFromButton() { return *from_.clearButton(); }
  [[nodiscard]] Gtk::Button& clearToButton() { return *to_.clearButton(); }
  // The student picker, while shown.
  [[nodiscard]] DialogHandle& picker() { return student_.picker(); }

  // As the picker's choice or the clear button does.
  void chooseStudent(std::optional<StudentModel> student);
  void reset();

 private:
  [[nodiscard]] Filter filter();
  void replace(const Filter& filter);

  ProviderContainer& container_;
  FilterStudentField student_;
  ChoiceButton type_{"Тип транзакции"};
  FilterDayField from_{"Дата от"};
  FilterDayField to_{"Дата по"};
  Subscription filter_;
};

using StudentMoneyTransactionsFilterForm = LedgerFilterCard<MoneyLedger>;
using StudentBonusTransactionsFilterForm = LedgerFilterCard<BonusLedger>;

extern template class LedgerFilterCard<MoneyLedger>;
extern template class LedgerFilterCard<BonusLedger>;

}  // namespace klemvora
