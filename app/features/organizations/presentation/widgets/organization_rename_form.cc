/*
 * Renames the open organization through the settings controller. Typing and saving both end in
 * updateState, which copies the error and the busy state into the widgets. Saving checks the text,
 * then whether it changed, then whether the name is taken, and only then writes. closing_ is set
 * once and blocks further saves and closes.
 */
#include "features/organizations/presentation/widgets/organization_rename_form.h"

#include <glib.h>

#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/utils/text.h"
#include "features/organizations/domain/organization_form_validator.h"
#include "features/organizations/presentation/controllers/organization_settings_controller.h"

namespace klemvora {
namespace {

constexpr const char* kUpdatedMessage = "Данные обновлены";
constexpr const char* kUpdateFailedMessage = "Не удалось обновить данные";

}  // namespace

OrganizationRenameForm::OrganizationRenameForm(OrganizationMetaEntity organization, ProviderContainer& container,
                                               std::function<void()> close)
    : FormScaffold("Редактировать организацию"),
      organization_(std::move(organization)),
      container_(container),
      close_(std::move(close)),
      field_(addField("Название", static_cast<std::size_t>(OrganizationFormValidator::kMaxNameLength))),
      cancel_(addAction("Отмена", ActionStyle::text)),
      save_(addProgressAction("Сохранить", ActionStyle::filled)) {
  // Kept while the sheet is open, so the controller stays with it.
  controllerSubscription_ = container_.listen(organizationSettingsControllerProvider, [](const auto&) {});

  // Set before the change signal is connected, so filling the field does not run the validator.
  nameField().set_text(organization_.name);
  nameField().signal_changed().connect(sigc::mem_fun(*this, &OrganizationRenameForm::onTextChanged));
  cancel_.signal_clicked().connect([this] { this->close(); });

  save_.signal_clicked().connect(sigc::mem_fun(*this, &OrganizationRenameForm::save));

  show_all();
  updateState();
}

void OrganizationRenameForm::close() {
  if (closing_) return;
  // Raised before the callback runs, so a second close, even one made from inside the callback,
  // does nothing.
  closing_ = true;
  close_();
}

void OrganizationRenameForm::onTextChanged() {
  // The taken-name message was about the submitted text, so an edit drops it.
  nameError_.reset();
  validationError_ = OrganizationFormValidator::validateName(std::string(nameField().get_text()));
  updateState();
}

void OrganizationRenameForm::updateState() {
  field_.setError(validationError_ ? validationError_ : nameError_);
  cancel_.set_sensitive(!saving_);
  save_.set_sensitive(!saving_);
  save_.setBusy(saving_);
}

void OrganizationRenameForm::save() {
  if (saving_ || closing_) return;
  const std::string text = nameField().get_text();
  validationError_ = OrganizationFormValidator::validateName(text);
  if (validationError_) {
    updateState();
    return;
  }
  const std::string newName(text::trim(text));
  // Compared after trimming: a text that differs from the stored name only by added outer spaces
  // closes the sheet without a write.
  if (newName == organization_.name) {
    close();
    return;
  }
  saving_ = true;
  nameError_.reset();
  updateState();

  // Held as a shared pointer taken before the rename, so the message can still be shown after
  // close() has run its callback.
  const std::shared_ptr<SnackBarService> toasts = container_.read(snackBarServiceProvider);
  try {
    auto& controller = container_.notifier(organizationSettingsControllerProvider);
    if (controller.isNameTaken(newName)) {
      nameError_ = kOrganizationNameTakenMessage;
      saving_ = false;
      updateState();
      return;
    }
    if (controller.rename(newName)) {
      close();
      toasts->showSuccess(kUpdatedMessage);
    } else {
      toasts->showError(kUpdateFailedMessage);
    }
  } catch (const std::exception& e) {
    g_debug("renaming the organization failed: %s", e.what());
    toasts->showError(kUpdateFailedMessage);
  }
  if (!closing_) {
    // A failed rename leaves the sheet open and frees the buttons for another try.
    saving_ = false;
    updateState();
  }
}

}  // namespace klemvora
