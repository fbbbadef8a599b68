#include "features/organizations/presentation/widgets/add_organization_dialog.h"

#include <exception>
#include <utility>

#include "core/presentation/input_formatter_binding.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/utils/text.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/organizations/domain/organization_form_validator.h"
#include "features/organizations/domain/organization_name.h"
#include "features/organizations/presentation/controllers/organizations_list_controller.h"

namespace klemvora {

const TextInputFormatter& organizationNameInputFormatter() {
  static const FilteringTextInputFormatter formatter(&organizationNameNoise);
  return formatter;
}

AddOrganizationDialog::AddOrganizationDialog(ProviderContainer& container, std::function<void()> close)
    : FormScaffold("Добавить организацию"),
      container_(container),
      close_(std::move(close)),
      field_(addField("Название")),
      cancel_(addAction("Отмена", ActionStyle::text)),
      add_(addAction("Добавить", ActionStyle::filled)) {
  set_size_request(360, -1);
  nameField().set_max_length(static_cast<int>(OrganizationFormValidator::kMaxNameLength));
  nameField().set_input_hints(Gtk::INPUT_HINT_UPPERCASE_SENTENCES);
  attachInputFormatter(nameField(), organizationNameInputFormatter());

  nameField().signal_changed().connect([this] { field_.setError(validate()); });
  cancel_.signal_clicked().connect([this] {
    if (shown()) close_();
  });
  add_.signal_clicked().connect([this] { submit(); });
}

std::optional<std::string> AddOrganizationDialog::validate() const {
  const std::string text = field_.entry().get_text();
  if (auto message = OrganizationFormValidator::validateName(text)) return message;
  // Until the list has loaded there is nothing to compare with, and the
  // name is taken as it is. The check runs on every keystroke: it looks at
  // the list already on screen, never at the registry's file.
  const auto organizations = container_.read(allOrganizationsProvider);
  if (!organizations.hasValue()) return std::nullopt;
  if (OrganizationFormValidator::isNameTaken(text, organizations.value())) {
    return std::string(kOrganizationNameTakenMessage);
  }
  return std::nullopt;
}

void AddOrganizationDialog::submit() {
  // The button stays enabled while the organization is made, so a double
  // click reaches here twice; only the first one creates.
  if (creating_ || created_) return;
  const auto message = validate();
  field_.setError(message);
  if (message) {
    nameField().grab_focus();
    return;
  }
  creating_ = true;
  try {
    (void)container_.read(systemOrganizationsRepositoryProvider)->create(text::trim(nameField().get_text().raw()));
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
