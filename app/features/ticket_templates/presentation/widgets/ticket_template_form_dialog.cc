/*
 * Runs the form that creates or edits a ticket template, from filling the fields to storing the
 * result. The constructor fills them from the edited template or from defaults and connects the
 * signals afterwards. A change marks its field as touched, and touched fields alone show errors
 * until save() marks them all. save() then turns the texts into form data and calls the
 * controller, whose result decides the toast. The presence of edited_ selects the title, the kind
 * of name check and the choice between update and create.
 */
#include "features/ticket_templates/presentation/widgets/ticket_template_form_dialog.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <string>
#include <utility>

#include "app/routing/app_router.h"
#include "core/presentation/input_formatter_binding.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/utils/app_input_formatters.h"
#include "core/utils/text.h"
#include "features/ticket_templates/domain/ticket_template_form_validator.h"
#include "features/ticket_templates/domain/ticket_template_static_utils.h"
#include "features/ticket_templates/presentation/controllers/ticket_templates_controller.h"
#include "platform/describe_error.h"

namespace klemvora {
namespace {

// The typed limits count UTF-16 units, as the length checks and the counters do.
bool fitsName(std::string_view text) {
  return text::utf16Length(text) <= TicketTemplateFormDialog::kNameMaxLength;
}
bool fitsDescription(std::string_view text) {
  return text::utf16Length(text) <= TicketTemplateFormDialog::kDescriptionMaxLength;
}

// The field's trimmed text as a whole number; none when it is not one or
// does not fit 64 bits.
std::optional<std::int64_t> wholeNumber(FormField& field) {
  // The trimmed text is a view into this string, so the string has to stay alive until the parsing
  // is done.
  const std::string whole = field.entry().get_text().raw();
  const std::string_view text = text::trim(whole);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops without an error at the first character that is not part of the number, so
  // the end is compared too: "12a" yields 12 but stops before the "a" and is refused.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The view points into a temporary text that lives until the end of this expression, so it is
// copied into a string before that.
std::string trimmed(FormField& field) { return std::string(text::trim(field.entry().get_text().raw())); }

void digitsField(FormField& field, const std::string& initial) {
  field.entry().set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  // A number beyond any maximum is refused by its check, never cut short.
  field.entry().set_max_length(18);
  attachInputFormatter(field.entry(), AppInputFormatters::digitsWithoutLeadingZeros());
  field.entry().set_text(initial);
}

}  // namespace

TicketTemplateFormDialog::TicketTemplateFormDialog(ProviderContainer& container,
                                                   std::optional<TicketTemplateModel> edited,
                                                   std::function<void()> close)
    : FormScaffold(edited ? "Редактировать шаблон" : "Добавить шаблон"),
      container_(container),
      edited_(std::move(edited)),
      close_(std::move(close)),
      name_(addField("Название", kNameMaxLength)),
      description_(addField("Описание", kDescriptionMaxLength)),
      price_(addField("Стоимость")),
      amount_(addField("Максимальное количество посещений")),
      cancel_(addAction("Отмена", ActionStyle::text)),
      save_(addProgressAction("Сохранить", ActionStyle::filled)) {
  set_size_request(520, -1);
  for (FormField* field : {&name_, &description_}) field->entry().set_input_hints(Gtk::INPUT_HINT_UPPERCASE_SENTENCES);
  attachInputFilter(name_.entry(), &fitsName);
  attachInputFilter(description_.entry(), &fitsDescription);
  amount_.setHelperText("0 — количество посещений неограниченно");

  // The term and its unit share a row, the term a little wider. The unit has
  // no label of its own on screen; its blank caption keeps it level with
  // the term's field.
  limitValue_.setHelperText("0 — срок действия не ограничен");
  auto* caption = Gtk::make_managed<Gtk::Label>(" ");
  caption->get_style_context()->add_class("kv-field-label");
  unitBox_.pack_start(*caption, false, false);
  unitBox_.pack_start(limitFormat_, false, false);
  unitBox_.set_size_request(200, -1);
  term_.pack_start(limitValue_, true, true);
  term_.pack_start(unitBox_, false, false);
  addRow(term_);
  // The 0 is provisional: this pass sets up the ids with some words, and updateUnitWords() below
  // replaces the words once the term has its value.
  for (const auto& [format, word] : TicketTemplateStaticUtils::getLimitFormats(0)) {
    limitFormat_.append(std::to_string(format), word);
  }
  addRow(active_);

  // A new template takes its start values from the model's defaults: price, visits and term 0, the
  // unit days, and the status active.
  const TicketTemplateModel initial = edited_.value_or(TicketTemplateModel{});
  name_.entry().set_text(initial.name);
  description_.entry().set_text(initial.description);
  digitsField(price_, std::to_string(initial.price));
  digitsField(amount_, std::to_string(initial.amount));
  digitsField(limitValue_, std::to_string(initial.limitValue));
  limitFormat_.setActiveId(std::to_string(initial.limitFormat));
  active_.set_active(initial.status == kTicketTemplateActive);
  // Called by hand because the term's change handler is not connected yet. An edited term of 1
  // would otherwise stand beside "дней".
  updateUnitWords();

  // Connected after the fields are filled, so the initial texts do not count as touched and the
  // form opens without errors.
  for (FormField* field : {&name_, &description_, &price_, &amount_, &limitValue_}) {
    field->entry().signal_changed().connect([this, field] { touched(*field); });
  }
  limitValue_.entry().signal_changed().connect([this] { updateUnitWords(); });

  cancel_.signal_clicked().connect([this] {
    // close_ acts on a handle shared with whoever opened the form, so it is called only while this
    // form is still attached and no save is running.
    if (!saving_ && get_parent() != nullptr) close_();
  });
  save_.signal_clicked().connect([this] { save(); });
  show_all();
}

TicketTemplateFormDialog& TicketTemplateFormDialog::show(DialogHandle& handle, ProviderContainer& container,
                                                         std::optional<TicketTemplateModel> edited) {
  // The close callback keeps the handle by reference, so the handle has to outlive the form.
  auto form = std::make_unique<TicketTemplateFormDialog>(container, std::move(edited), [&handle] { handle.close(); });
  // Taken before the form is moved away: the title and the default button below are reached
  // through this pointer, which stays valid as ownership passes on.
  TicketTemplateFormDialog* built = form.get();
  return handle.show(container.read(rootNavigatorKeyProvider)->overlay, std::move(form),
                     {.title = built->title(),
                      .placement = DialogPlacement::bottom,
                      // A click outside does not close it: nothing typed is lost by a stray click.
                      .dismissal = {.onEscape = true},
                      .defaultWidget = &built->save_});
}

// Records the field at its first change and then checks all touched fields again. A field the user
// has not reached yet stays free of errors meanwhile.
void TicketTemplateFormDialog::touched(FormField& field) {
  if (std::find(touched_.begin(), touched_.end(), &field) == touched_.end()) touched_.push_back(&field);
  validateTouched();
}

std::vector<TicketTemplateModel> TicketTemplateFormDialog::loadedTemplates() {
  // The rows the list holds now; none while it has no value (no database).
  try {
    // The rows are returned as a copy, so the name check works on its own list.
    return container_.notifier(ticketTemplatesControllerProvider).state().items;
  } catch (...) {
    return {};
  }
}

void TicketTemplateFormDialog::validateTouched() {
  const auto check = [this](FormField& field, const auto& rule) {
    if (std::find(touched_.begin(), touched_.end(), &field) == touched_.end()) return;
    // The rule's result becomes the field's error, and an empty one means that the text is
    // accepted. validate() relies on that.
    field.setError(rule(field.entry().get_text().raw()));
  };
  check(name_, [this](const std::string& text) {
    return TicketTemplateFormValidator::validateName(edited_ ? std::optional<std::string>(edited_->id) : std::nullopt,
                                                     loadedTemplates(), edited_.has_value(), text);
  });
  check(description_, [](const std::string& text) { return TicketTemplateFormValidator::validateDescription(text); });
  check(price_, [](const std::string& text) { return TicketTemplateFormValidator::validatePrice(text); });
  check(amount_, [](const std::string& text) { return TicketTemplateFormValidator::validateAmount(text); });
  check(limitValue_, [](const std::string& text) { return TicketTemplateFormValidator::validateLimitValue(text); });
}

bool TicketTemplateFormDialog::validate() {
  // Every field counts as touched from here on, so saving an unedited form shows its errors too,
  // and after a refused save each correction is checked as it is typed.
  touched_ = {&name_, &description_, &price_, &amount_, &limitValue_};
  validateTouched();
  return std::all_of(touched_.begin(), touched_.end(), [](FormField* field) { return field->error().empty(); });
}

void TicketTemplateFormDialog::updateUnitWords() {
  // A term that is empty or not a number counts as 0 and gives "дней". Typing 1 gives "день",
  // "неделя", "месяц", and typing 3 gives "дня", "недели", "месяца".
  for (const auto& [format, word] : TicketTemplateStaticUtils::getLimitFormats(wholeNumber(limitValue_).value_or(0))) {
    limitFormat_.setEntryText(std::to_string(format), word);
  }
}

void TicketTemplateFormDialog::setSaving(bool saving) {
  // The flag goes with the disabled buttons because save() and the cancel handler test it
  // themselves and do not rely on the buttons alone.
  saving_ = saving;
  cancel_.set_sensitive(!saving);
  save_.set_sensitive(!saving);
  save_.setBusy(saving);
}

void TicketTemplateFormDialog::save() {
  // The running save is tested first, so a second activation returns before it touches the fields'
  // errors.
  if (saving_ || !validate()) return;
  setSaving(true);
  bool stored = false;
  try {
    const std::string& unit = limitFormat_.activeId();
    // The checks have passed by now, so each number is expected to be there. If one were missing,
    // value() would throw and the save would end as failed. The unit's id is its number as text,
    // so "2" becomes weeks, and no chosen unit means days.
    const TicketTemplateFormData data{.name = trimmed(name_),
                                      .description = trimmed(description_),
                                      .price = wholeNumber(price_).value(),
                                      .amount = wholeNumber(amount_).value(),
                                      .limitFormat = unit.empty() ? kLimitFormatDays : std::stoll(unit),
                                      .limitValue = wholeNumber(limitValue_).value(),
                                      .status = active_.get_active() ? kTicketTemplateActive : kTicketTemplateHidden};
    TicketTemplatesController& controller = container_.notifier(ticketTemplatesControllerProvider);
    // The controller reports a failed write as false and does not throw, so the catch below is for
    // failures outside the write itself, such as reading the fields.
    stored = edited_ ? controller.updateTemplate(data, edited_->id) : controller.createTemplate(data);
  } catch (...) {
    // stored is still false here, so an exception leads to the same toast as a write that returned
    // false.
    g_warning("saving a ticket template failed: %s", describeError(std::current_exception()).c_str());
  }
  // A sheet dismissed meanwhile is told the real outcome all the same, and
  // closes nothing: whatever is on screen now is not this sheet's.
  const bool open = get_parent() != nullptr;
  // Released before the outcome is handled, so after a failure the form stays open with its texts
  // and can be saved again.
  if (open) setSaving(false);
  // Fetched before close_() runs. Closing may destroy this form, so what follows it uses this
  // local pointer and no member.
  auto snackBar = container_.read(snackBarServiceProvider);
  if (!stored) {
    snackBar->showError(kTicketTemplateSaveFailedToast);
    return;
  }
  if (open) close_();
  snackBar->showSuccess(kTicketTemplateSavedToast);
}

}  // namespace klemvora
