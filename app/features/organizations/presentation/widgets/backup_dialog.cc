#include "features/organizations/presentation/widgets/backup_dialog.h"

#include <glib.h>

#include "core/presentation/gtk_file_dialogs.h"
#include "core/presentation/input_formatter_binding.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/inline_banner.h"
#include "core/utils/app_input_formatters.h"
#include "core/utils/password_generator.h"
#include "core/utils/text.h"
#include "features/organizations/data/services/database_backup_service.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "features/organizations/presentation/controllers/organization_settings_controller.h"

namespace klemvora {
namespace {

constexpr const char* kEnterPasswordMessage = "Введите пароль для защиты резервной копии";
constexpr const char* kConfirmPasswordMessage = "Подтвердите пароль";
constexpr const char* kPasswordsDifferMessage = "Пароли не совпадают";
constexpr const char* kCopiedMessage = "Пароль скопирован в буфер обмена";
constexpr const char* kNothingToCopyMessage = "Пароль пуст, нечего копировать";
constexpr const char* kWrittenMessage = "Резервная копия успешно создана";
constexpr const char* kFailedMessage = "Не удалось создать резервную копию";
constexpr const char* kNoDatabaseMessage = "База данных организации не найдена";
constexpr const char* kWarning =
    "Внимание: файл будет сохранен в открытом виде без шифрования.\n"
    "Рекомендуем защитить резервную копию надёжным паролем.";

Gtk::Label& fieldLabel(Gtk::Label& label, const char* text, Gtk::Widget& field) {
  label.set_text(text);
  label.set_xalign(0.0f);
  label.get_style_context()->add_class("kv-field-label");
  label.set_mnemonic_widget(field);
  return label;
}

void errorLabel(Gtk::Label& label) {
  label.set_xalign(0.0f);
  label.set_line_wrap(true);
  label.get_style_context()->add_class("kv-field-error");
  label.set_no_show_all(true);
}

void showFieldError(Gtk::Entry& field, Gtk::Label& label, const std::optional<std::string>& message) {
  label.set_text(message.value_or(""));
  label.set_visible(message.has_value());
  if (auto accessible = field.get_accessible()) accessible->set_description(message.value_or(""));
}

}  // namespace

BackupDialog::BackupDialog(ProviderContainer& container, std::function<void(bool)> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container), close_(std::move(close)) {

  title_.set_text("Создание резервной копии");
  title_.set_xalign(0.0f);
  title_.get_style_context()->add_class("kv-dialog-title");
  title_.set_margin_top(8);
  title_.set_margin_bottom(16);
  pack_start(title_, false, false);

  switchLabel_.set_text("Защитить паролем");
  switchLabel_.set_xalign(0.0f);
  usePassword_.set_active(true);
  usePassword_.set_valign(Gtk::ALIGN_CENTER);
  setAccessibleName(usePassword_, "Защитить паролем");
  switchRow_.pack_start(switchLabel_, true, true);
  switchRow_.pack_end(usePassword_, false, false);
  switchRow_.set_margin_bottom(12);
  pack_start(switchRow_, false, false);

  // The password fields: both hidden together, both without white space.
  for (Gtk::Entry* field : {&password_, &confirm_}) {
    field->set_visibility(false);
    field->set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
    field->set_activates_default(false);
    attachInputFormatter(*field, AppInputFormatters::denySpaces());
  }
  setAccessibleName(password_, "Пароль");
  setAccessibleName(confirm_, "Подтвердите пароль");
  fields_.pack_start(fieldLabel(passwordLabel_, "Пароль", password_), false, false);
  generate_ = Gtk::make_managed<AppIconButton>("dialog-password-symbolic", "Сгенерировать пароль");
  copy_ = Gtk::make_managed<AppIconButton>("edit-copy-symbolic", "Скопировать пароль");
  visibility_.add(visibilityIcon_);
  visibility_.set_relief(Gtk::RELIEF_NONE);
  visibility_.get_style_context()->add_class("kv-icon-button");
  passwordRow_.pack_start(password_, true, true);
  passwordRow_.pack_start(*generate_, false, false);
  passwordRow_.pack_start(*copy_, false, false);
  passwordRow_.pack_start(visibility_, false, false);
  fields_.pack_start(passwordRow_, false, false);
  errorLabel(passwordError_);
  fields_.pack_start(passwordError_, false, false);
  confirmLabel_.set_margin_top(8);
  fields_.pack_start(fieldLabel(confirmLabel_, "Подтвердите пароль", confirm_), false, false);
  fields_.pack_start(confirm_, false, false);
  errorLabel(confirmError_);
  fields_.pack_start(confirmError_, false, false);
  pack_start(fields_, false, false);

  auto* warning = Gtk::make_managed<InlineBanner>(kWarning, InlineBannerColor::error);
  warning->set_no_show_all(true);
  warning_ = warning;
  pack_start(*warning, false, false);

  cancel_.set_label("Отмена");
  cancel_.get_style_context()->add_class("kv-text-button");
  createLabel_.set_text("Создать");
  createSpinner_.set_size_request(20, 20);
  createContent_.add(createLabel_, "label");
  createContent_.add(createSpinner_, "progress");
  createContent_.set_homogeneous(false);
  create_.add(createContent_);
  create_.get_style_context()->add_class("kv-filled-button");
  setAccessibleName(create_, "Создать");
  actions_.set_halign(Gtk::ALIGN_END);
  actions_.set_margin_top(16);
  actions_.pack_start(cancel_, false, false);
  actions_.pack_start(create_, false, false);
  pack_start(actions_, false, false);

  usePassword_.property_active().signal_changed().connect([this] { updateState(); });
  password_.signal_changed().connect([this] {
    passwordTouched_ = true;
    updateState();
  });
  confirm_.signal_changed().connect([this] {
    confirmTouched_ = true;
    updateState();
  });
  // Enter in the first field moves on to the second.
  password_.signal_activate().connect([this] { confirm_.grab_focus(); });
  confirm_.signal_activate().connect([this] { startBackup(); });
  generate_->signal_clicked().connect([this] { generatePassword(); });
  copy_->signal_clicked().connect([this] { copyPassword(); });
  visibility_.signal_clicked().connect([this] {
    obscurePassword_ = !obscurePassword_;
    updateState();
  });
  cancel_.signal_clicked().connect([this] { cancel(); });
  create_.signal_clicked().connect([this] { startBackup(); });

  show_all();
  updateState();
}

BackupDialog::~BackupDialog() = default;

Glib::ustring BackupDialog::passwordError() const {
  return passwordError_.get_visible() ? passwordError_.get_text() : "";
}

Glib::ustring BackupDialog::confirmError() const { return confirmError_.get_visible() ? confirmError_.get_text() : ""; }

std::optional<std::string> BackupDialog::validatePassword() const {
  if (!usePassword_.get_active()) return std::nullopt;
  if (password_.get_text().empty()) return std::string(kEnterPasswordMessage);
  return std::nullopt;
}

std::optional<std::string> BackupDialog::validateConfirm() const {
  if (!usePassword_.get_active()) return std::nullopt;
  const std::string confirm = confirm_.get_text();
  if (confirm.empty()) return std::string(kConfirmPasswordMessage);
  if (text::trim(confirm) != text::trim(password_.get_text().raw())) return std::string(kPasswordsDifferMessage);
  return std::nullopt;
}

void BackupDialog::updateState() {
  const bool protect = usePassword_.get_active();
  // Typed text stays in the hidden fields and comes back with the switch.
  fields_.set_visible(protect);
  warning_->set_visible(!protect);
  password_.set_visibility(!obscurePassword_);
  confirm_.set_visibility(!obscurePassword_);
  // An open eye while the text is hidden: pressing it shows the text.
  visibilityIcon_.set_from_icon_name(obscurePassword_ ? "view-reveal-symbolic" : "view-conceal-symbolic",
                                     Gtk::ICON_SIZE_BUTTON);
  const char* visibilityPurpose = obscurePassword_ ? "Показать пароль" : "Скрыть пароль";
  visibility_.set_tooltip_text(visibilityPurpose);
  setAccessibleName(visibility_, visibilityPurpose);
  showFieldError(password_, passwordError_, passwordTouched_ ? validatePassword() : std::nullopt);
  showFieldError(confirm_, confirmError_, confirmTouched_ ? validateConfirm() : std::nullopt);

  cancel_.set_sensitive(!isLoading_);
  create_.set_sensitive(!isLoading_);
  createContent_.set_visible_child(isLoading_ ? static_cast<Gtk::Widget&>(createSpinner_) : createLabel_);
  if (isLoading_) {
    createSpinner_.start();
  } else {
    createSpinner_.stop();
  }
}

void BackupDialog::generatePassword() {
  const std::string generated = PasswordGenerator::generate();
  password_.set_text(generated);
  confirm_.set_text(generated);
}

void BackupDialog::copyPassword() {
  const std::shared_ptr<SnackBarService> toasts = container_.read(snackBarServiceProvider);
  const std::string trimmed(text::trim(password_.get_text().raw()));
  if (trimmed.empty()) {
    toasts->showError(kNothingToCopyMessage);
    return;
  }
  Gtk::Clipboard::get()->set_text(trimmed);
  toasts->showSuccess(kCopiedMessage);
}

void BackupDialog::cancel() {
  if (!isLoading_) close_(false);
}

void BackupDialog::startBackup() {
  if (isLoading_) return;
  passwordTouched_ = true;
  confirmTouched_ = true;
  updateState();
  if (validatePassword() || validateConfirm()) return;
  isLoading_ = true;
  updateState();

  std::optional<std::string> password;
  if (usePassword_.get_active()) password = std::string(text::trim(password_.get_text().raw()));
  ProviderContainer& container = container_;
  container.future(currentTenantDatabaseProvider)
      .then([this, alive = life_.token(), &container,
             password = std::move(password)](const Result<std::shared_ptr<TenantDatabase>>& db) mutable {
        if (!alive) return;
        if (!db.ok()) return finish(false, false, db.error());
        if (!db.value()) return finish(false, false, std::make_exception_ptr(StateError(kNoDatabaseMessage)));
        std::string name = "Organization";
        const auto meta = container.read(currentOrganizationMetaProvider);
        if (meta.hasValue() && meta.value().has_value()) name = meta.value()->name;
        try {
          DatabaseBackupService::createBackup(db.value(), name, std::move(password),
                                              container.read(fileDialogsProvider),
                                              [this, alive](BackgroundResult<bool> result) {
                                                if (!alive) return;
                                                finish(result.ok(), result.ok() && *result.value, result.error);
                                              });
        } catch (...) {
          finish(false, false, std::current_exception());
        }
      });
}

void BackupDialog::finish(bool ok, bool written, std::exception_ptr error) {
  isLoading_ = false;
  updateState();
  if (!ok) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      g_debug("Error creating backup: %s", e.what());
    } catch (...) {
      g_debug("Error creating backup: unknown error");
    }
    container_.read(snackBarServiceProvider)->showError(kFailedMessage);
    return;
  }
  // A cancelled save dialog: the sheet stays as it was.
  if (!written) return;
  container_.read(snackBarServiceProvider)->showSuccess(kWrittenMessage);
  close_(true);
}

}  // namespace klemvora
