/*
 * Shows the partner program's two numbers in a form under explanatory text and saves them. A
 * subscription to partnerSettingsProvider feeds show(), which picks one of three stack pages and
 * fills the fields. Edits pass through touched() to validateTouched(). Saving checks both fields,
 * writes through the repository and invalidates the provider, so the fields are filled again from
 * what was stored. filling_ tells such refills from typing, and touched_ lists the fields whose
 * errors may be shown.
 */
#include "features/partner_settings/presentation/screens/partner_settings_screen.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <optional>
#include <string>

#include "core/presentation/input_formatter_binding.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/utils/app_input_formatters.h"
#include "core/utils/text.h"
#include "features/partner_settings/data/partner_settings_repository.h"
#include "features/partner_settings/domain/partner_settings_form_validator.h"
#include "platform/describe_error.h"

namespace klemvora {
namespace {

constexpr int kFormMaxWidth = 839;

constexpr const char* kParagraphs[] = {
    "Здесь можно настроить партнерское вознаграждение для ваших студентов, которые привлекают новых клиентов в вашу "
    "организацию. С каждой продажи абонемента приглашенному студенту, на бонусный счет пригласившего студента будут "
    "начислены баллы в размере процентов указанных на этой странице.",
    "В поле \"процент вознаграждения\" укажите число от 0 до 100. Этот процент будет начисляться с каждой продажи "
    "абонемента.",
    "В поле \"период действия\" укажите количество дней в течение которых, начиная с момента добавления привлеченного "
    "студента, будут начисляться бонусные баллы. Если укажите 0, то баллы будут начисляться всегда, без ограничений по "
    "сроку.",
    "Для того, чтобы система могла определить, кто кого пригласил, необходимо, при добавлении (или редактировании) "
    "приглашенного студента, указать студента который его пригласил.",
};

// Parses the trimmed text and requires the number to take up all of it: "15" gives 15, while
// "15a", an empty text or a value beyond int64 gives nothing. The fields hold at most 18
// characters, and 18 digits fit in an int64.
std::optional<std::int64_t> wholeNumber(FormField& field) {
  // Kept in a named variable because the trimmed view points into it; a view into a temporary
  // would dangle.
  const std::string whole = field.entry().get_text().raw();
  const std::string_view text = text::trim(whole);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

PartnerSettingsScreen::PartnerSettingsScreen(ScreenContext context)
    : OrganizationPage("Настройки партнерской программы"),
      context_(context),
      column_(CenteredColumn::detailsPadding()),
      formColumn_(CenteredColumn::atMost(kFormMaxWidth)) {
  content_.set_margin_top(8);
  content_.set_margin_bottom(24);
  for (const char* paragraph : kParagraphs) {
    auto* label = Gtk::make_managed<Gtk::Label>(paragraph);
    label->set_xalign(0.0f);
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    content_.pack_start(*label, false, false);
  }

  for (FormField* field : {&percent_, &maxDays_}) {
    field->entry().set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
    // Longer numbers are refused by the checks, never cut short.
    field->entry().set_max_length(18);
    attachInputFormatter(field->entry(), AppInputFormatters::digitsWithoutLeadingZeros());
    // Enter is handled by the activate signal connected below, so it must not set off a window's
    // default widget as well.
    field->entry().set_activates_default(false);
    field->entry().signal_changed().connect([this, field] {
      // filling_ is up while show() writes the stored numbers, so a refill does not mark the field
      // as touched.
      if (!filling_) touched(*field);
    });
    form_.pack_start(*field, false, false);
  }
  maxDays_.setHelperText("0 — без ограничений по сроку");
  // Enter in either field saves, as in every form of the program.
  for (FormField* field : {&percent_, &maxDays_}) field->entry().signal_activate().connect([this] { save(); });
  save_.get_style_context()->add_class("kv-filled-button");
  save_.set_halign(Gtk::ALIGN_END);
  save_.signal_clicked().connect([this] { save(); });
  form_.pack_start(save_, false, false);
  formColumn_.add(form_);

  spinner_.set_size_request(32, 32);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  error_.set_halign(Gtk::ALIGN_CENTER);
  error_.get_style_context()->add_class("kv-error-text");
  // show() switches pages by these three names, so a name changed here must change there too.
  state_.add(spinner_, "loading");
  state_.add(error_, "error");
  state_.add(formColumn_, "form");
  state_.set_homogeneous(false);
  state_.set_margin_top(16);
  content_.pack_start(state_, false, false);

  column_.add(content_);
  // Scrollable whatever the height, so the form stays reachable in a short window.
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_vexpand(true);
  setAccessibleName(scroller_, "Партнерская программа");
  scroller_.add(column_);
  body().pack_start(scroller_, true, true);
  scroller_.show_all();
  // Subscribed last, because fireImmediately can call show() before listen returns, and show()
  // needs the fields filled in above and the stack pages added and visible.
  settings_ = context_.container.listen(
      partnerSettingsProvider, [this](const AsyncValue<PartnerSettingEntity>& settings) { show(settings); },
      {.fireImmediately = true});
}

// Cancelled before the members are destroyed, so a late change of the settings cannot reach show()
// with its widgets gone.
PartnerSettingsScreen::~PartnerSettingsScreen() { settings_.cancel(); }

void PartnerSettingsScreen::show(const AsyncValue<PartnerSettingEntity>& settings) {
  // A value that arrives together with an error does not count: the error page wins and the fields
  // keep their text.
  if (settings.hasValue() && !settings.hasError()) {
    // Every new value puts the stored numbers back, replacing what was typed.
    filling_ = true;
    percent_.entry().set_text(std::to_string(settings.value().percent));
    maxDays_.entry().set_text(std::to_string(settings.value().maxDays));
    filling_ = false;
    // The texts changed without touched() being called, so the errors of fields touched earlier
    // are worked out again for the new numbers.
    validateTouched();
    state_.set_visible_child("form");
    spinner_.stop();
  } else if (settings.hasError()) {
    state_.set_visible_child("error");
    spinner_.stop();
  } else {
    spinner_.start();
    state_.set_visible_child("loading");
  }
}

void PartnerSettingsScreen::touched(FormField& field) {
  // A field is listed once however often it is edited. The list holds pointers to member fields,
  // which live as long as the screen.
  if (std::find(touched_.begin(), touched_.end(), &field) == touched_.end()) touched_.push_back(&field);
  validateTouched();
}

// Sets or clears the error of each touched field and leaves the others alone, so typing in one
// field does not raise a message under the other.
void PartnerSettingsScreen::validateTouched() {
  const auto checked = [this](FormField& field) {
    return std::find(touched_.begin(), touched_.end(), &field) != touched_.end();
  };
  if (checked(percent_)) {
    percent_.setError(PartnerSettingsFormValidator::validatePercent(percent_.entry().get_text().raw()));
  }
  if (checked(maxDays_)) {
    maxDays_.setError(PartnerSettingsFormValidator::validateMaxDays(maxDays_.entry().get_text().raw()));
  }
}

bool PartnerSettingsScreen::validate() {
  // Saving counts as touching both fields, so one that was never edited shows its message too. The
  // verdict is then read back from the fields: a percent of "101" leaves an error text there and
  // validate() answers false.
  touched_ = {&percent_, &maxDays_};
  validateTouched();
  return percent_.error().empty() && maxDays_.error().empty();
}

void PartnerSettingsScreen::save() {
  if (!validate()) {
    // The keyboard goes where the message is, for a screen reader to read.
    focusFirstFieldError(form_);
    return;
  }
  const std::optional<std::int64_t> percent = wholeNumber(percent_);
  const std::optional<std::int64_t> maxDays = wholeNumber(maxDays_);
  // Both values are dereferenced below, so a text that passed the checks but did not parse stops
  // here without a write.
  if (!percent || !maxDays) return;
  ProviderContainer& container = context_.container;
  auto snackBar = container.read(snackBarServiceProvider);
  // Getting the repository can throw as well as the write, for instance when no organization is
  // loaded, so both sit inside the try and end in the same toast. The provider is not invalidated
  // on that path, and the typed numbers stay for another attempt.
  try {
    container.read(partnerSettingsRepositoryProvider)->updateSettings(*percent, *maxDays);
  } catch (...) {
    g_warning("saving the partner program's settings failed: %s", describeError(std::current_exception()).c_str());
    snackBar->showError(kPartnerSettingsSaveFailedToast);
    return;
  }
  // Done only after a successful write. The settings are read again and show() puts the stored
  // numbers into the fields, which also keeps other readers of the provider from holding the old
  // values.
  container.invalidate(partnerSettingsProvider);
  snackBar->showSuccess(kPartnerSettingsSavedToast);
  // The focus leaves the fields; the button that saved keeps it, so the
  // keyboard stays on the page.
  save_.grab_focus();
}

}  // namespace klemvora
