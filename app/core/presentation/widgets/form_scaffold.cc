/*
 * Builds forms from stacked rows and keeps a field's error, help, counter and accessible
 * description in step. FormScaffold creates its fields and buttons as managed widgets, so their
 * containers own them and the references it returns last no longer than the form. FormField
 * decides in setError alone what stands under the entry; setHelperText goes through it too. A
 * click on a filled action ends in focusFirstFieldError, which finds refused fields by the text of
 * their error labels, so a form's handler has to report through setError for the focus to move.
 */
#include "core/presentation/widgets/form_scaffold.h"

#include "core/presentation/widget_later.h"
#include "core/presentation/widget_walk.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/utils/text.h"

namespace klemvora {
namespace {

constexpr const char* kInvalidClass = "kv-field-invalid";

}  // namespace

FormField::FormField(const Glib::ustring& label, std::optional<std::size_t> maxLength)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), maxLength_(maxLength) {
  label_.set_text(label);
  label_.set_xalign(0.0f);
  label_.get_style_context()->add_class("kv-field-label");
  label_.set_mnemonic_widget(entry_);
  pack_start(label_, false, false);

  // GTK's limit counts characters, the counter UTF-16 units: with a maximum of 10, ten emoji of
  // two units each fit and the counter reads "20/10".
  if (maxLength_) entry_.set_max_length(static_cast<int>(*maxLength_));
  // Enter submits the form through the dialog's default action.
  entry_.set_activates_default(true);
  setAccessibleName(entry_, label);
  entryRow_.pack_start(entry_, true, true);
  pack_start(entryRow_, false, false);

  error_.set_xalign(0.0f);
  error_.set_line_wrap(true);
  error_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  error_.get_style_context()->add_class("kv-field-error");
  helper_.set_xalign(0.0f);
  helper_.set_line_wrap(true);
  helper_.get_style_context()->add_class("kv-field-label");
  // FormScaffold::addRow calls show_all on every row, which would otherwise bring up a help line
  // that setError keeps hidden.
  helper_.set_no_show_all(true);
  hints_.pack_start(helper_, true, true);
  error_.set_no_show_all(true);
  // Shown by hand, as show_all now passes it by: the line has to take its space before the first
  // setError call.
  error_.show();
  counter_.set_xalign(1.0f);
  counter_.set_valign(Gtk::ALIGN_START);
  counter_.get_style_context()->add_class("kv-field-counter");
  hints_.pack_start(error_, true, true);
  if (maxLength_) hints_.pack_end(counter_, false, false);
  pack_start(hints_, false, false);

  entry_.signal_changed().connect(sigc::mem_fun(*this, &FormField::updateCounter));
  // The signal comes only with a change, so the starting text, such as "0/50" for a maximum of 50,
  // is written here.
  updateCounter();
  show_all();
}

void FormField::addTrailing(Gtk::Widget& control) {
  entryRow_.pack_start(control, false, false);
  control.show_all();
}

void FormField::setLabel(const Glib::ustring& label) {
  label_.set_text(label);
  setAccessibleName(entry_, label);
}

void FormField::setHelperText(const Glib::ustring& text) {
  helper_.set_text(text);
  // Runs the present state through setError again, after the new text is in place because setError
  // reads it. No error is passed as nullopt, not as an empty string, which would count as a
  // message and mark the entry invalid.
  setError(error().empty() ? std::nullopt : std::optional<std::string>(error().raw()));
}

void FormField::setError(const std::optional<std::string>& message) {
  error_.set_text(message.value_or(""));
  // Help gives way to an error and returns with setError(nullopt), since its text stays in the
  // label meanwhile. With neither, help is false and the empty error label is the one shown.
  const bool help = !message && !helper_.get_text().empty();
  helper_.set_visible(help);
  // An empty error line keeps the row's height only where no help fills it.
  error_.set_visible(!help);
  auto context = entry_.get_style_context();
  if (message) {
    context->add_class(kInvalidClass);
  } else {
    context->remove_class(kInvalidClass);
  }
  if (auto accessible = entry_.get_accessible()) accessible->set_description(message ? *message : helper_.get_text().raw());
}

void FormField::updateCounter() {
  if (!maxLength_) return;
  // In UTF-16 units, as the check counts: an emoji is two of them.
  counter_.set_text(std::to_string(text::utf16Length(entry_.get_text().raw())) + "/" + std::to_string(*maxLength_));
}

MultilineFormField::MultilineFormField(const Glib::ustring& label, std::optional<std::size_t> maxLength)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), maxLength_(maxLength), label_(label) {
  label_.set_xalign(0);
  label_.set_mnemonic_widget(view_);
  view_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  // Tab moves the focus on to the next control instead of typing a tab character.
  view_.set_accepts_tab(false);
  view_.set_input_hints(Gtk::INPUT_HINT_UPPERCASE_SENTENCES);
  view_.set_left_margin(8);
  view_.set_right_margin(8);
  view_.set_top_margin(6);
  view_.set_bottom_margin(6);
  setAccessibleName(view_, label);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.set_shadow_type(Gtk::SHADOW_IN);
  // One line at least, five before it scrolls.
  scroll_.set_propagate_natural_height(true);
  scroll_.set_min_content_height(34);
  // Five lines taken as 20 high, plus the top and bottom margins of 6 each: 112.
  scroll_.set_max_content_height(5 * 20 + 12);
  scroll_.add(view_);
  error_.set_xalign(0);
  error_.set_line_wrap(true);
  error_.get_style_context()->add_class("kv-field-error");
  counter_.set_xalign(1.0f);
  counter_.set_valign(Gtk::ALIGN_START);
  counter_.get_style_context()->add_class("kv-field-counter");
  hints_.pack_start(error_, true, true);
  if (maxLength_) hints_.pack_end(counter_, false, false);
  pack_start(label_, Gtk::PACK_SHRINK);
  pack_start(scroll_, Gtk::PACK_SHRINK);
  pack_start(hints_, Gtk::PACK_SHRINK);
  // Connected to the buffer the view has now, which setText fills in place; a different buffer
  // given to the view later would not drive the counter.
  view_.get_buffer()->signal_changed().connect(sigc::mem_fun(*this, &MultilineFormField::updateCounter));
  updateCounter();
}

std::string MultilineFormField::text() const { return view_.get_buffer()->get_text().raw(); }

void MultilineFormField::setText(const std::string& text) { view_.get_buffer()->set_text(text); }

void MultilineFormField::setError(const std::optional<std::string>& message) {
  error_.set_text(message.value_or(""));
  view_.get_accessible()->set_description(message.value_or(""));
}

void MultilineFormField::updateCounter() {
  if (!maxLength_) return;
  counter_.set_text(std::to_string(text::utf16Length(text())) + "/" + std::to_string(*maxLength_));
}

ProgressButton::ProgressButton(const Glib::ustring& label) {
  spinner_.set_size_request(20, 20);
  content_.add(label_, "label");
  content_.add(spinner_, "progress");
  content_.set_homogeneous(false);
  add(content_);
  // A stack switches only to a child that is itself visible, so both are shown here for setBusy to
  // choose between.
  content_.show_all();
  setText(label);
}

void ProgressButton::setText(const Glib::ustring& label) {
  label_.set_text(label);
  // Named on the button itself, so that the name holds while the spinner covers the label.
  setAccessibleName(*this, label);
}

// Changes the look only: the button's sensitivity stays as it was, and a setText made while busy
// appears once the label is back.
void ProgressButton::setBusy(bool busy) {
  content_.set_visible_child(busy ? static_cast<Gtk::Widget&>(spinner_) : label_);
  if (busy) {
    spinner_.start();
  } else {
    spinner_.stop();
  }
}

FormScaffold::FormScaffold(const Glib::ustring& title) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), titleText_(title) {
  title_.set_text(title);
  title_.set_xalign(0.0f);
  title_.set_line_wrap(true);
  title_.get_style_context()->add_class("kv-dialog-title");
  title_.set_margin_bottom(16);
  pack_start(title_, false, false);
  pack_start(rows_, false, false);
  actions_.set_halign(Gtk::ALIGN_END);
  actions_.set_margin_top(16);
  pack_start(actions_, false, false);
  show_all();
}

// Wraps at about 48 characters, so that a long paragraph does not stretch the form to the width of
// its one line.
Gtk::Label& FormScaffold::addText(const Glib::ustring& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0.0f);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_max_width_chars(48);
  addRow(*label);
  return *label;
}

FormField& FormScaffold::addField(const Glib::ustring& label, std::optional<std::size_t> maxLength) {
  auto* field = Gtk::make_managed<FormField>(label, maxLength);
  addRow(*field);
  return *field;
}

void FormScaffold::addRow(Gtk::Widget& row) {
  rows_.pack_start(row, false, false);
  row.show_all();
}

Gtk::Button& FormScaffold::addAction(const Glib::ustring& label, ActionStyle style) {
  auto* button = Gtk::make_managed<Gtk::Button>(label);
  packAction(*button, style);
  return *button;
}

ProgressButton& FormScaffold::addProgressAction(const Glib::ustring& label, ActionStyle style) {
  auto* button = Gtk::make_managed<ProgressButton>(label);
  packAction(*button, style);
  return *button;
}

// Visits the widgets under `root` until one takes the focus. A field with an error that cannot
// take it is passed over: if the first refused field is insensitive and the second is not, the
// second gets the focus.
bool focusFirstFieldError(Gtk::Widget& root) {
  return walkWidgets(root, [&root](Gtk::Widget& widget) {
    Gtk::Widget* target = nullptr;
    if (auto* field = dynamic_cast<FormField*>(&widget); field != nullptr && !field->error().empty()) {
      target = &field->entry();
    } else if (auto* text = dynamic_cast<MultilineFormField*>(&widget); text != nullptr && !text->error().empty()) {
      target = &text->view();
    }
    // Also drops the widgets that are no field or show no error, for which `target` is still null.
    if (target == nullptr || !target->get_can_focus() || !target->is_sensitive() || !shownWithin(*target, root)) {
      return false;
    }
    target->grab_focus();
    return true;
  });
}

// Shared by both kinds of action. The click handler is connected before the caller gets the button
// back, hence ahead of any handler of the caller's.
void FormScaffold::packAction(Gtk::Button& button, ActionStyle style) {
  auto context = button.get_style_context();
  // A danger action takes the text button's class as well: the stylesheet colours it through a
  // rule that needs both classes.
  context->add_class(style == ActionStyle::filled ? "kv-filled-button" : "kv-text-button");
  if (style == ActionStyle::filled) {
    // The form's own handler checks the fields after this one has run; the
    // look comes once the event is over. A form that closed has gone.
    button.signal_clicked().connect([this] {
      later(*this, [this] {
        if (get_parent() != nullptr) focusFirstFieldError(*this);
      });
    });
  }
  if (style == ActionStyle::danger) context->add_class("kv-danger");
  actions_.pack_start(button, false, false);
  button.show();
}

}  // namespace klemvora
