/*
 * Drives a dialog that edits an existing ticket and writes the result through the tickets
 * controller. Name and visit limit live as text in their entries, while the end lives in endDate_,
 * which the date field reports into and showEnd() draws from. setTicket() refills all three from a
 * newer ticket, and save() validates, locks the controls, calls the controller synchronously and
 * closes the dialog only on success. Two flags steer this: validating_ turns on checking at each
 * edit, saving_ blocks a second save, cancelling and refilling.
 */
#include "features/tickets/presentation/widgets/ticket_update_form.h"

#include <chrono>
#include <exception>
#include <utility>

#include "app/routing/app_router.h"
#include "core/presentation/input_formatter_binding.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/utils/text.h"
#include "features/tickets/domain/ticket_form_validator.h"
#include "features/tickets/presentation/controllers/tickets_controller.h"

namespace klemvora {
namespace {

using namespace std::chrono;

// The shift to local time comes before the floor, so an instant at 22:30 UTC falls on the next day
// in a UTC+3 zone.
year_month_day localDay(dates::Instant instant) { return year_month_day{floor<days>(dates::toLocal(instant))}; }

}  // namespace

// Rows appear in the order of the member initializers, so the comma expression puts the note
// between the amount and the end field. It relies on amountNote_ being declared before endEntry_.
TicketUpdateForm::TicketUpdateForm(ProviderContainer& container, TicketModel ticket, std::function<void()> close)
    : FormScaffold("Редактировать абонемент"),
      container_(container),
      ticket_(std::move(ticket)),
      close_(std::move(close)),
      name_(addField("Название")),
      amount_(addField("Максимальное количество посещений")),
      endEntry_((addRow(amountNote_), addField("Действителен по (включительно)"))),
      cancel_(addAction("Отмена", ActionStyle::text)),
      save_(addProgressAction("Сохранить", ActionStyle::filled)) {
  set_size_request(480, -1);
  name_.entry().set_input_hints(Gtk::INPUT_HINT_UPPERCASE_SENTENCES);
  makeNumberField(amount_.entry());
  amountNote_.set_xalign(0);
  amountNote_.set_line_wrap(true);
  amountNote_.get_style_context()->add_class("kv-field-label");
  amountNote_.show();
  endEntry_.entry().set_activates_default(false);
  end_ = std::make_unique<TicketDateField>(endEntry_, true);
  // The chosen day counts in full, so its end is stored; clearing the field leaves no end.
  end_->onChanged = [this](std::optional<year_month_day> day) {
    endDate_ = day ? std::optional(DateTimeNormalization::atEndOfDay(*day)) : std::nullopt;
    showEnd();
  };
  for (FormField* field : {&name_, &amount_}) {
    field->entry().signal_changed().connect([this] {
      if (validating_) validate();
    });
  }
  cancel_.signal_clicked().connect([this] {
    if (!saving_ && get_parent() != nullptr) close_();
  });
  save_.signal_clicked().connect([this] { save(); });
  syncFieldsWithTicket();
}

TicketUpdateForm::~TicketUpdateForm() { life_.reset(); }

TicketUpdateForm& TicketUpdateForm::show(DialogHandle& handle, ProviderContainer& container, TicketModel ticket) {
  // The closure keeps a reference to the handle, which must therefore outlive the form.
  auto form = std::make_unique<TicketUpdateForm>(container, std::move(ticket), [&handle] { handle.close(); });
  TicketUpdateForm* built = form.get();
  return handle.show(container.read(rootNavigatorKeyProvider)->overlay, std::move(form),
                     {.title = built->title(),
                      .placement = DialogPlacement::bottom,
                      .dismissal = {.onEscape = true},
                      .initialFocus = &built->name_.entry(),
                      .defaultWidget = &built->save_});
}

void TicketUpdateForm::setTicket(TicketModel ticket) {
  const bool changed = ticket.id != ticket_.id || ticket.updatedAt != ticket_.updatedAt;
  ticket_ = std::move(ticket);
  // During a save the fields keep what the user typed.
  if (changed && !saving_) syncFieldsWithTicket();
}

void TicketUpdateForm::syncFieldsWithTicket() {
  name_.entry().set_text(ticket_.name);
  amount_.entry().set_text(std::to_string(ticket_.totalAmount));
  endDate_ = ticket_.lastDate ? std::optional(dates::Instant{*ticket_.lastDate}) : std::nullopt;
  // Setting the texts above can run validate() through the change signal, so the flag and the
  // errors are cleared after them.
  validating_ = false;
  name_.setError(std::nullopt);
  amount_.setError(std::nullopt);
  showEnd();
}

void TicketUpdateForm::showEnd() {
  const year_month_day today = localDay(time_point_cast<microseconds>(system_clock::now()));
  end_->show(endDate_ ? std::optional(localDay(*endDate_)) : std::nullopt, today,
             localDay(dates::Instant{ticket_.startDate}));
}

bool TicketUpdateForm::validate() {
  // Both checks run before the result is combined, so both errors show at once.
  const auto nameError = TicketFormValidator::validateName(name_.entry().get_text().raw());
  const auto amountError = TicketFormValidator::validateAmount(amount_.entry().get_text().raw());
  name_.setError(nameError);
  amount_.setError(amountError);
  return !nameError && !amountError;
}

void TicketUpdateForm::setSaving(bool saving) {
  saving_ = saving;
  save_.setBusy(saving);
  save_.set_sensitive(!saving);
  cancel_.set_sensitive(!saving);
  name_.set_sensitive(!saving);
  amount_.set_sensitive(!saving);
  endEntry_.set_sensitive(!saving);
}

void TicketUpdateForm::save() {
  if (saving_) return;
  if (!validate()) {
    validating_ = true;
    return;
  }
  validating_ = true;
  setSaving(true);
  auto snackBar = container_.read(snackBarServiceProvider);
  // The update may end with this form destroyed. The toast uses only locals, and members are
  // touched again only if the token still holds.
  const AliveToken alive = life_.token();
  bool stored = false;
  try {
    // A number too large for stoll throws here and ends in the failure toast, like an error from
    // the controller.
    const TicketFormModelUpdate form{ticket_.id, std::string(text::trim(name_.entry().get_text().raw())),
                                     std::stoll(std::string(text::trim(amount_.entry().get_text().raw()))), endDate_};
    stored = container_.notifier(ticketsControllerProvider).updateTicket(form);
  } catch (const std::exception& error) {
    g_warning("editing a ticket failed: %s", error.what());
  }
  if (stored) {
    snackBar->showSuccess(kTicketUpdatedToast);
  } else {
    snackBar->showError(kTicketUpdateFailedToast);
  }
  if (!alive) return;
  setSaving(false);
  if (stored && get_parent() != nullptr) close_();
}

}  // namespace klemvora
