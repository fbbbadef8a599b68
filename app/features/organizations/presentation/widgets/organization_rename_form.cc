#include "features/organizations/presentation/widgets/organization_rename_form.h"

#include <glib.h>

#include "app/routing/app_router.h"
#include "core/presentation/app_overlay_host.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/utils/text.h"
#include "features/organizations/domain/organization_form_validator.h"
#include "features/organizations/presentation/controllers/organization_settings_controller.h"
#include "features/organizations/presentation/widgets/organization_page.h"

namespace klemvora {
namespace {

constexpr const char* kNameTakenMessage = "Это название занято";
constexpr const char* kUpdatedMessage = "Данные обновлены";
constexpr const char* kUpdateFailedMessage = "Не удалось обновить данные";

}  // namespace

OrganizationRenameForm::OrganizationRenameForm(OrganizationMetaEntity organization, ProviderContainer& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), organization_(std::move(organization)), container_(container) {
  installOrganizationStyles();
  // Kept while the sheet is open, so the controller stays with it.
  controllerSubscription_ = container_.listen(organizationSettingsControllerProvider, [](const auto&) {});

  heading_.set_text("Редактировать организацию");
  heading_.set_xalign(0.0f);
  heading_.get_style_context()->add_class("kv-sheet-title");
  heading_.set_margin_top(8);
  heading_.set_margin_bottom(16);
  pack_start(heading_, false, false);

  fieldLabel_.set_text("Название");
  fieldLabel_.set_xalign(0.0f);
  fieldLabel_.get_style_context()->add_class("kv-field-label");
  fieldLabel_.set_margin_bottom(4);
  pack_start(fieldLabel_, false, false);
  name_.set_max_length(static_cast<int>(OrganizationFormValidator::kMaxNameLength));
  name_.set_text(organization_.name);
  name_.set_activates_default(false);
  setAccessibleName(name_, "Название");
  name_.signal_changed().connect(sigc::mem_fun(*this, &OrganizationRenameForm::onTextChanged));
  pack_start(name_, false, false);

  error_.set_xalign(0.0f);
  error_.set_line_wrap(true);
  error_.set_lines(2);
  error_.set_ellipsize(Pango::ELLIPSIZE_END);
  error_.get_style_context()->add_class("kv-field-error");
  counter_.set_xalign(1.0f);
  counter_.get_style_context()->add_class("kv-field-counter");
  hints_.set_margin_top(4);
  hints_.pack_start(error_, true, true);
  hints_.pack_end(counter_, false, false);
  pack_start(hints_, false, false);

  cancel_.set_label("Отмена");
  cancel_.get_style_context()->add_class("kv-text-button");
  cancel_.signal_clicked().connect([this] { close(); });
  saveLabel_.set_text("Сохранить");
  saveSpinner_.set_size_request(20, 20);
  saveContent_.add(saveLabel_, "label");
  saveContent_.add(saveSpinner_, "progress");
  saveContent_.set_homogeneous(false);
  save_.add(saveContent_);
  save_.get_style_context()->add_class("kv-filled-button");
  setAccessibleName(save_, "Сохранить");
  save_.signal_clicked().connect(sigc::mem_fun(*this, &OrganizationRenameForm::save));
  actions_.set_halign(Gtk::ALIGN_END);
  actions_.set_margin_top(16);
  actions_.pack_start(cancel_, false, false);
  actions_.pack_start(save_, false, false);
  pack_start(actions_, false, false);

  show_all();
  updateState();
}

OrganizationRenameForm::~OrganizationRenameForm() { closeSoon_.disconnect(); }

void OrganizationRenameForm::close() {
  if (closing_) return;
  closing_ = true;
  // Later: the sheet is destroyed with its dialog, and this may be running
  // inside one of its own buttons' handlers.
  const auto overlay = container_.read(rootNavigatorKeyProvider)->overlay;
  const AppOverlayHost::Handle host = overlay != nullptr ? overlay->handle() : AppOverlayHost::Handle();
  closeSoon_ = Glib::signal_idle().connect([this, host] {
    if (auto alive = host.lock(); alive && *alive != nullptr) (*alive)->closeDialog(*this);
    return false;
  });
  closed_.emit();
}

void OrganizationRenameForm::onTextChanged() {
  nameError_.reset();
  validationError_ = OrganizationFormValidator::validateName(std::string(name_.get_text()));
  updateState();
}

void OrganizationRenameForm::updateState() {
  const std::optional<std::string>& shown = validationError_ ? validationError_ : nameError_;
  error_.set_text(shown.value_or(""));
  error_.set_visible(shown.has_value());
  counter_.set_text(std::to_string(name_.get_text().length()) + "/" +
                    std::to_string(OrganizationFormValidator::kMaxNameLength));
  cancel_.set_sensitive(!saving_);
  save_.set_sensitive(!saving_);
  saveContent_.set_visible_child(saving_ ? static_cast<Gtk::Widget&>(saveSpinner_) : saveLabel_);
  if (saving_) {
    saveSpinner_.start();
  } else {
    saveSpinner_.stop();
  }
}

void OrganizationRenameForm::save() {
  if (saving_ || closing_) return;
  const std::string text = name_.get_text();
  validationError_ = OrganizationFormValidator::validateName(text);
  if (validationError_) {
    updateState();
    return;
  }
  const std::string newName(text::trim(text));
  if (newName == organization_.name) {
    close();
    return;
  }
  saving_ = true;
  nameError_.reset();
  updateState();

  const std::shared_ptr<SnackBarService> toasts = container_.read(snackBarServiceProvider);
  try {
    auto& controller = container_.notifier(organizationSettingsControllerProvider);
    if (controller.isNameTaken(newName)) {
      nameError_ = kNameTakenMessage;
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
    saving_ = false;
    updateState();
  }
}

}  // namespace klemvora
