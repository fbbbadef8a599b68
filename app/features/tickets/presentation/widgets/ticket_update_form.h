#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/presentation/dialog_layer.h"
#include "core/presentation/widgets/form_scaffold.h"
#include "features/tickets/domain/ticket_model.h"
#include "features/tickets/presentation/widgets/ticket_date_field.h"
#include "platform/lifeline.h"
#include "platform/providers/container.h"

namespace klemvora {

inline constexpr const char* kTicketUpdatedToast = "Абонемент обновлен";
inline constexpr const char* kTicketUpdateFailedToast = "Не удалось обновить абонемент";

// "Редактировать абонемент": a sold ticket's name, visit limit and end (which
// may be cleared), saved through the tickets controller of `container`. The
// price, payments, start and students stay as sold.
class TicketUpdateForm : public FormScaffold {
 public:
  TicketUpdateForm(ProviderContainer& container, TicketModel ticket, std::function<void()> close);
  ~TicketUpdateForm() override;

  static TicketUpdateForm& show(DialogHandle& handle, ProviderContainer& container, TicketModel ticket);

  // The ticket as it is now: the fields start again from it when it is
  // another ticket or another version of it.
  void setTicket(TicketModel ticket);
  void save();

  [[nodiscard]] FormField& nameField() { return name_; }
  [[nodiscard]] FormField& amountField() { return amount_; }
  [[nodiscard]] TicketDateField& endField() { return *end_; }
  [[nodiscard]] ProgressButton& saveButton() { return save_; }
  [[nodiscard]] Gtk::Button& cancelButton() { return cancel_; }

 private:
  void syncFieldsWithTicket();
  void showEnd();
  bool validate();
  void setSaving(bool saving);

  ProviderContainer& container_;
  TicketModel ticket_;
  std::function<void()> close_;
  std::optional<dates::Instant> endDate_;
  FormField& name_;
  FormField& amount_;
  Gtk::Label amountNote_{"0 — количество посещений неограниченно"};
  FormField& endEntry_;
  std::unique_ptr<TicketDateField> end_;
  Gtk::Button& cancel_;
  ProgressButton& save_;
  bool validating_ = false;
  bool saving_ = false;
  Lifeline life_;
};

}  // namespace klemvora
