/*
 * Joins a form entry to a calendar and an optional clear button. Picking and clearing are reported
 * through onChanged; the owner keeps the day and calls show to display it.
 */
#include "features/tickets/presentation/widgets/ticket_date_field.h"

#include "core/utils/date_extensions.h"

namespace klemvora {
namespace {

using namespace std::chrono;

constexpr int kDaysAhead = 730;
constexpr const char* kCalendarIcon = "x-office-calendar-symbolic";

}  // namespace

TicketDateField::TicketDateField(FormField& field, bool clearable)
    : field_(field), picker_(field.entry(), 2020y / January / 1, 2020y / January / 1) {
  picker_.signalChosen().connect([this](dates::LocalTime value) {
    if (onChanged) onChanged(dayOf(value));
  });
  if (!clearable) return;
  clear_ = std::make_unique<AppIconButton>("edit-clear-symbolic", "Очистить дату");
  clear_->set_valign(Gtk::ALIGN_CENTER);
  clear_->set_no_show_all(true);
  clear_->signal_clicked().connect([this] {
    if (onChanged) onChanged(std::nullopt);
  });
  field_.addTrailing(*clear_);
}

void TicketDateField::show(std::optional<year_month_day> day, year_month_day fallback, year_month_day first) {
  const year_month_day shown = day.value_or(fallback);
  picker_.setValue(dates::LocalTime{local_days{shown}});
  // Counted from the day shown, not from today: with 2024-01-01 shown, the last day offered is
  // 2025-12-31.
  picker_.setRange(first, year_month_day{sys_days{shown} + days{kDaysAhead}});
  // Comes after setValue, which was given the fallback day so that the calendar has a place to
  // open.
  if (!day) field_.entry().set_text("");
  if (!clear_) return;
  clear_->set_visible(day.has_value());
  // The calendar icon stands only while there is nothing to clear.
  setEntryIcon(field_.entry(), day ? nullptr : kCalendarIcon, "Выбрать дату");
}

}  // namespace klemvora
