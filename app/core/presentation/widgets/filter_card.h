#pragma once

#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <optional>

#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/date_time_pickers.h"
#include "core/presentation/widgets/form_scaffold.h"

namespace klemvora {

// The collapsible "Фильтр" card above a list: an outlined card whose header
// is an icon and the title "Фильтр", its rows, then "Сбросить фильтры" at
// the right. The rows are hidden while the card is collapsed, so that they
// are no Tab stops then; the card starts collapsed. Each list keeps its own
// fields and what they write; the card only frames them.
class FilterCard : public Gtk::Expander {
 public:
  // `spacing`: between the rows.
  explicit FilterCard(int spacing = 8);

  // A row of the card's own, below those added before and above
  // "Сбросить фильтры". The row is shown, except for its parts marked
  // no-show-all (a clear button waiting for a value).
  void addRow(Gtk::Widget& row, guint padding = 0);
  // Opens or collapses the card.
  void setOpen(bool open) { set_expanded(open); }

  [[nodiscard]] Gtk::Button& resetButton() { return reset_; }
  // "Сбросить фильтры" was pressed.
  [[nodiscard]] Glib::SignalProxy<void> signalReset() { return reset_.signal_clicked(); }

 private:
  Gtk::Box body_;
  Gtk::Button reset_;
};

// A read-only field of a filter card showing a choice made in a picker of
// its caller's, which a tap, Enter or Space opens. It ends in a search icon
// (named `pickPurpose`) while it shows nothing, and in
// "Очистить поле «label»" while it shows a choice.
class FilterPickerField : public FormField {
 public:
  FilterPickerField(const Glib::ustring& label, const Glib::ustring& pickPurpose);

  // The choice's text; empty: nothing chosen. Reports nothing.
  void setText(const Glib::ustring& text);
  [[nodiscard]] AppIconButton& clearButton() { return clear_; }

  // A tap, Enter or Space.
  std::function<void()> onOpen{};
  // The clear button, after the field emptied.
  std::function<void()> onClear{};

 private:
  Glib::ustring pickPurpose_;
  AppIconButton clear_;
};

// A day of a filter card: a read-only field whose calendar runs from
// 1 January 2020 to today, ending in the calendar icon while it is empty and
// in "Очистить поле «label»" while it shows a day.
class FilterDayField {
 public:
  explicit FilterDayField(const Glib::ustring& label);

  // Shows `day` (none: empty), which the calendar opens on (or on today);
  // the calendar's last day becomes today. Reports nothing.
  void show(std::optional<std::chrono::year_month_day> day);

  // A day picked, or none when cleared.
  std::function<void(std::optional<std::chrono::year_month_day>)> onChanged{};

  [[nodiscard]] FormField& field() { return field_; }
  [[nodiscard]] DatePicker& picker() { return picker_; }
  // Never null; shown only while a day is (as the other day fields' own).
  [[nodiscard]] AppIconButton* clearButton() { return &clear_; }

 private:
  FormField field_;
  DatePicker picker_;
  AppIconButton clear_;
};

// The first day a filter's calendar offers.
inline constexpr std::chrono::year_month_day kFilterFirstDay{std::chrono::year{2020}, std::chrono::January,
                                                             std::chrono::day{1}};

// An icon beside a text, as the content of a text button.
[[nodiscard]] Gtk::Widget& iconWithText(const char* iconName, const Glib::ustring& text);

// A caption over a field, in the look of a form field's label.
[[nodiscard]] Gtk::Label& fieldCaption(const Glib::ustring& text);

}  // namespace klemvora
