/*
 * Builds a collapsible filter panel and the fields that go in it. The card keeps its reset button
 * below the rows that addRow() inserts. Both field kinds swap between a picking icon while empty
 * and a clear button once filled, and report through callbacks that may be left unset. Their
 * setText() and show() change only the display, so an owner can load a filter without hearing its
 * own change back.
 */
#include "core/presentation/widgets/filter_card.h"

#include <utility>

#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/tap_to_open.h"

namespace klemvora {
namespace {

using namespace std::chrono;

// The icon that DatePicker's constructor gives the entry; show() puts it back after a null name
// has taken it off.
constexpr const char* kCalendarIcon = "x-office-calendar-symbolic";

Glib::ustring clearPurpose(const Glib::ustring& label) { return "Очистить поле «" + label + "»"; }

}  // namespace

FilterCard::FilterCard(int spacing) : body_(Gtk::ORIENTATION_VERTICAL, spacing) {
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>("system-search-symbolic", Gtk::ICON_SIZE_BUTTON);
  markDecorative(*icon);
  header->pack_start(*icon, false, false);
  header->pack_start(*Gtk::make_managed<Gtk::Label>("Фильтр"), false, false);
  header->show_all();
  set_label_widget(*header);
  set_expanded(false);
  get_style_context()->add_class("kv-card");
  set_margin_start(12);
  set_margin_end(12);
  set_margin_bottom(8);
  setAccessibleName(*this, "Фильтр");

  reset_.add(iconWithText("edit-clear-all-symbolic", "Сбросить фильтры"));
  reset_.get_style_context()->add_class("kv-text-button");
  reset_.set_halign(Gtk::ALIGN_END);
  setAccessibleName(reset_, "Сбросить фильтры");
  reset_.show_all();
  body_.pack_start(reset_, false, false);
  body_.set_margin_top(12);
  add(body_);
  // Hidden while collapsed: its controls are no Tab stops then. The rows
  // are shown as they come (show_all() passes over a widget marked
  // no-show-all, children included).
  body_.set_no_show_all(true);
  body_.hide();
  // From here on the body's visibility follows the expander, starting from the collapsed state set
  // above.
  property_expanded().signal_changed().connect([this] { body_.set_visible(get_expanded()); });
}

void FilterCard::addRow(Gtk::Widget& row, guint padding) {
  // The row lands last and is then moved up one place: the first row makes two children and goes
  // to index 0, the second makes three and goes to index 1, so the reset button stays at the end.
  body_.pack_start(row, false, false, padding);
  // Above the reset row.
  body_.reorder_child(row, static_cast<int>(body_.get_children().size()) - 2);
  row.show_all();
}

FilterPickerField::FilterPickerField(const Glib::ustring& label, const Glib::ustring& pickPurpose)
    : FormField(label, std::nullopt), pickPurpose_(pickPurpose), clear_("edit-clear-symbolic", clearPurpose(label), 18) {
  Gtk::Entry& field = entry();
  field.set_editable(false);
  field.set_activates_default(false);
  openOnTap(field, [this] {
    if (onOpen) onOpen();
  });
  clear_.set_valign(Gtk::ALIGN_CENTER);
  // Keeps the show_all() that addRow() calls on a row from revealing the clear button of an empty
  // field.
  clear_.set_no_show_all(true);
  clear_.signal_clicked().connect([this] {
    // Emptied before the callback runs, so onClear already finds the field blank.
    setText("");
    if (onClear) onClear();
  });
  addTrailing(clear_);
  setText("");
}

void FilterPickerField::setText(const Glib::ustring& text) {
  Gtk::Entry& field = entry();
  if (field.get_text() != text) field.set_text(text);
  const bool filled = !text.empty();
  // The focus leaves a clear button about to hide for the field beside it.
  if (!filled && clear_.has_focus()) field.grab_focus();
  clear_.set_visible(filled);
  // The search icon while nothing is chosen; the clear button after.
  setEntryIcon(field, filled ? nullptr : "system-search-symbolic", pickPurpose_);
}

// The picker holds a reference to field_'s entry, so field_ must be constructed before picker_ and
// outlive it.
FilterDayField::FilterDayField(const Glib::ustring& label)
    : field_(label, std::nullopt),
      picker_(field_.entry(), kFilterFirstDay, localToday()),
      clear_("edit-clear-symbolic", clearPurpose(label), 18) {
  field_.entry().set_activates_default(false);
  picker_.signalChosen().connect([this](dates::LocalTime value) {
    if (onChanged) onChanged(dayOf(value));
  });
  clear_.set_valign(Gtk::ALIGN_CENTER);
  clear_.set_no_show_all(true);
  clear_.signal_clicked().connect([this] {
    // The focus must move before show() hides the button that holds it.
    if (clear_.has_focus()) field_.entry().grab_focus();
    show(std::nullopt);
    if (onChanged) onChanged(std::nullopt);
  });
  field_.addTrailing(clear_);
  show(std::nullopt);
}

void FilterDayField::show(std::optional<year_month_day> day) {
  // Read again on each call, so the last allowed day moves on when the program runs past midnight.
  const year_month_day today = localToday();
  picker_.setRange(kFilterFirstDay, today);
  // Midnight of the given day, or of today when there is none. The picker keeps the time of day,
  // so a day chosen later is at midnight too.
  const dates::LocalTime opening{local_days{day.value_or(today)}};
  if (day) {
    picker_.setValue(opening);
  } else {
    // This leaves the entry's text alone, unlike setValue(), so the old date has to be erased
    // separately.
    picker_.setOpeningValue(opening);
    field_.entry().set_text("");
  }
  clear_.set_visible(day.has_value());
  // The calendar icon stands only while there is nothing to clear.
  setEntryIcon(field_.entry(), day ? nullptr : kCalendarIcon, "Выбрать дату");
}

// The box is managed and has no parent yet: the caller must put it into a container, which then
// owns it.
Gtk::Widget& iconWithText(const char* iconName, const Glib::ustring& text) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* image = Gtk::make_managed<Gtk::Image>(iconName, Gtk::ICON_SIZE_BUTTON);
  markDecorative(*image);
  box->pack_start(*image, false, false);
  box->pack_start(*Gtk::make_managed<Gtk::Label>(text), false, false);
  return *box;
}

// Managed like the box above, so it too needs a container to own it.
Gtk::Label& fieldCaption(const Glib::ustring& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->get_style_context()->add_class("kv-field-label");
  return *label;
}

}  // namespace klemvora
