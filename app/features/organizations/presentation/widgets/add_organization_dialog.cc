#include "features/organizations/presentation/widgets/add_organization_dialog.h"

#include <gdk/gdkkeysyms.h>

#include <exception>
#include <utility>

#include "core/presentation/input_formatter_binding.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/utils/text.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/organizations/domain/organization_form_validator.h"
#include "features/organizations/presentation/controllers/organizations_list_controller.h"
#include "features/organizations/presentation/widgets/organization_list_styles.h"

namespace klemvora {
namespace {

// Every match of "^\s|\s{2,}", taken left to right as a global replace
// takes them: the first alternative wins at the start, so "  a" keeps one
// space there, while "   a" loses all three.
FilteringTextInputFormatter::Ranges nameNoise(std::u32string_view text) {
  FilteringTextInputFormatter::Ranges ranges;
  std::size_t i = 0;
  if (!text.empty() && text::isPatternSpace(text[0])) {
    ranges.emplace_back(0, 1);
    i = 1;
  }
  while (i < text.size()) {
    if (!text::isPatternSpace(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && text::isPatternSpace(text[end])) ++end;
    if (end - i >= 2) ranges.emplace_back(i, end);
    i = end;
  }
  return ranges;
}

}  // namespace

const TextInputFormatter& organizationNameInputFormatter() {
  static const FilteringTextInputFormatter formatter(&nameNoise);
  return formatter;
}

AddOrganizationDialog::AddOrganizationDialog(ProviderContainer& container, std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container), close_(std::move(close)) {
  installOrganizationListStyles();
  set_size_request(360, -1);

  title_.set_text("Добавить организацию");
  title_.set_xalign(0.0f);
  title_.get_style_context()->add_class("kv-org-dialog-title");
  title_.set_margin_bottom(16);
  pack_start(title_, false, false);

  fieldLabel_.set_text("Название");
  fieldLabel_.set_xalign(0.0f);
  fieldLabel_.set_margin_bottom(4);
  fieldLabel_.set_mnemonic_widget(entry_);
  pack_start(fieldLabel_, false, false);

  entry_.set_max_length(static_cast<int>(OrganizationFormValidator::kMaxNameLength));
  entry_.set_input_hints(Gtk::INPUT_HINT_UPPERCASE_SENTENCES);
  entry_.set_activates_default(false);
  setAccessibleName(entry_, "Название");
  attachInputFormatter(entry_, organizationNameInputFormatter());
  pack_start(entry_, false, false);

  error_.set_xalign(0.0f);
  error_.set_line_wrap(true);
  error_.set_margin_top(4);
  error_.get_style_context()->add_class("kv-org-field-error");
  error_.set_no_show_all(true);
  pack_start(error_, false, false);

  cancel_.set_label("Отмена");
  cancel_.get_style_context()->add_class("kv-text-button");
  add_.set_label("Добавить");
  add_.get_style_context()->add_class("kv-filled-button");
  actions_.set_halign(Gtk::ALIGN_END);
  actions_.set_margin_top(24);
  actions_.pack_start(cancel_, false, false);
  actions_.pack_start(add_, false, false);
  pack_start(actions_, false, false);

  entry_.signal_changed().connect([this] { showError(validate()); });
  entry_.signal_activate().connect([this] { submit(); });
  cancel_.signal_clicked().connect([this] {
    if (shown()) close_();
  });
  add_.signal_clicked().connect([this] { submit(); });
  show_all();
}

std::optional<std::string> AddOrganizationDialog::validate() const {
  const std::string text = entry_.get_text();
  if (auto message = OrganizationFormValidator::validateName(text)) return message;
  // Until the list has loaded there is nothing to compare with, and the
  // name is taken as it is.
  if (!container_.read(allOrganizationsProvider).hasValue()) return std::nullopt;
  try {
    if (container_.read(systemOrganizationsRepositoryProvider)->isNameTaken(text, "")) {
      return std::string(kOrganizationNameTakenMessage);
    }
  } catch (const std::exception& error) {
    // The registry cannot be read; creating will fail too and say so.
    g_warning("checking an organization name failed: %s", error.what());
  }
  return std::nullopt;
}

void AddOrganizationDialog::showError(const std::optional<std::string>& message) {
  auto context = entry_.get_style_context();
  if (message) {
    error_.set_text(*message);
    error_.show();
    context->add_class("kv-org-field-invalid");
    if (auto accessible = entry_.get_accessible()) accessible->set_description(*message);
  } else {
    error_.hide();
    context->remove_class("kv-org-field-invalid");
    if (auto accessible = entry_.get_accessible()) accessible->set_description("");
  }
}

void AddOrganizationDialog::submit() {
  // The button stays enabled while the organization is made, so a double
  // click reaches here twice; only the first one creates.
  if (creating_ || created_) return;
  const auto message = validate();
  showError(message);
  if (message) {
    entry_.grab_focus();
    return;
  }
  creating_ = true;
  try {
    (void)container_.read(systemOrganizationsRepositoryProvider)->create(text::trim(entry_.get_text().raw()));
  } catch (const std::exception& error) {
    creating_ = false;
    g_warning("creating an organization failed: %s", error.what());
    container_.read(snackBarServiceProvider)->showError(kCreateOrganizationFailedMessage);
    return;
  }
  creating_ = false;
  created_ = true;
  // The new organization reaches the list through the watched registry; no
  // toast of its own.
  if (shown()) close_();
}

}  // namespace klemvora
