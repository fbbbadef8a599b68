/*
 * Builds the backup form and runs one backup at a time from it. Edits, the switch and the eye
 * button change flags or widgets and then call updateState(), which derives visibility, messages
 * and button states from them. startBackup() validates, waits for the database, passes it to the
 * backup service and ends in finish(), which unlocks the form and reports the outcome. The
 * asynchronous steps hold a lifetime token and give up once the dialog is gone.
 */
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

}  // namespace

// The base is built first, so addAction() and addProgressAction() can already be called here.
// Cancel is added before create because cancel_ is declared first in the header; the order of this
// list has no say. `container` is kept by reference and must outlive the dialog.
BackupDialog::BackupDialog(ProviderContainer& container, std::function<void(bool)> close)
    : FormScaffold("Создание резервной копии"),
      container_(container),
      close_(std::move(close)),
      password_("Пароль", std::nullopt),
      confirm_("Подтвердите пароль", std::nullopt),
      cancel_(addAction("Отмена", ActionStyle::text)),
      create_(addProgressAction("Создать", ActionStyle::filled)) {
  switchLabel_.set_text("Защитить паролем");
  switchLabel_.set_xalign(0.0f);
  // Set before the handler below is connected, so updateState() does not run while warning_ is
  // still null.
  usePassword_.set_active(true);
  usePassword_.set_valign(Gtk::ALIGN_CENTER);
  setAccessibleName(usePassword_, "Защитить паролем");
  switchRow_.pack_start(switchLabel_, true, true);
  switchRow_.pack_end(usePassword_, false, false);
  addRow(switchRow_);

  // The password fields: both hidden together, both without white space.
  for (Gtk::Entry* field : {&passwordField(), &confirmField()}) {
    field->set_visibility(false);
    field->set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
    attachInputFormatter(*field, AppInputFormatters::denySpaces());
  }
  // Enter in either field creates, through the dialog's default action; an
  // empty confirmation then takes the focus with its message.
  generate_ = Gtk::make_managed<AppIconButton>("dialog-password-symbolic", "Сгенерировать пароль");
  copy_ = Gtk::make_managed<AppIconButton>("edit-copy-symbolic", "Скопировать пароль");
  visibility_.add(visibilityIcon_);
  visibility_.set_relief(Gtk::RELIEF_NONE);
  visibility_.get_style_context()->add_class("kv-icon-button");
  password_.addTrailing(*generate_);
  password_.addTrailing(*copy_);
  password_.addTrailing(visibility_);
  fields_.pack_start(password_, false, false);
  fields_.pack_start(confirm_, false, false);
  addRow(fields_);

  auto* warning = Gtk::make_managed<InlineBanner>(kWarning, InlineBannerColor::error);
  warning_ = warning;
  addRow(*warning);
  // Keeps show_all(), here or on a parent, from revealing the banner; only updateState() decides
  // when it shows.
  warning->set_no_show_all(true);

  usePassword_.property_active().signal_changed().connect([this] { updateState(); });
  // Connected before generatePassword() can run, so text set by code marks a field as touched just
  // as typing does.
  passwordField().signal_changed().connect([this] {
    passwordTouched_ = true;
    updateState();
  });
  confirmField().signal_changed().connect([this] {
    confirmTouched_ = true;
    updateState();
  });
  generate_->signal_clicked().connect([this] { generatePassword(); });
  copy_->signal_clicked().connect([this] { copyPassword(); });
  visibility_.signal_clicked().connect([this] {
    obscurePassword_ = !obscurePassword_;
    updateState();
  });
  cancel_.signal_clicked().connect([this] { cancel(); });
  create_.signal_clicked().connect([this] { startBackup(); });

  // updateState() comes last because show_all() would override its choice of visible rows, and
  // because the eye button has no icon, tooltip or accessible name until it runs.
  show_all();
  updateState();
}

BackupDialog::~BackupDialog() = default;

// Returns the message to show, or nullopt when the field is acceptable. With the switch off,
// nothing is required and any text left in the field is ignored.
std::optional<std::string> BackupDialog::validatePassword() const {
  if (!usePassword_.get_active()) return std::nullopt;
  if (password_.entry().get_text().empty()) return std::string(kEnterPasswordMessage);
  return std::nullopt;
}

// Emptiness is checked before equality, so a blank confirmation asks to be filled in instead of
// being called different. With "abc1" above, "" gives the confirm message, "abc2" the mismatch
// message and "abc1" none.
std::optional<std::string> BackupDialog::validateConfirm() const {
  if (!usePassword_.get_active()) return std::nullopt;
  const std::string confirm = confirm_.entry().get_text();
  if (confirm.empty()) return std::string(kConfirmPasswordMessage);
  if (text::trim(confirm) != text::trim(password_.entry().get_text().raw())) {
    return std::string(kPasswordsDifferMessage);
  }
  return std::nullopt;
}

// Safe to repeat: it reads the flags and widgets and changes none of the flags. Call it after
// changing obscurePassword_, isLoading_ or a touched flag, or the form keeps showing the old
// state.
void BackupDialog::updateState() {
  const bool protect = usePassword_.get_active();
  // Typed text stays in the hidden fields and comes back with the switch.
  fields_.set_visible(protect);
  warning_->set_visible(!protect);
  password_.entry().set_visibility(!obscurePassword_);
  confirm_.entry().set_visibility(!obscurePassword_);
  // An open eye while the text is hidden: pressing it shows the text.
  visibilityIcon_.set_from_icon_name(obscurePassword_ ? "view-reveal-symbolic" : "view-conceal-symbolic",
                                     Gtk::ICON_SIZE_BUTTON);
  const char* visibilityPurpose = obscurePassword_ ? "Показать пароль" : "Скрыть пароль";
  visibility_.set_tooltip_text(visibilityPurpose);
  setAccessibleName(visibility_, visibilityPurpose);
  // Both fields are checked on every call, so editing the password after a matching confirmation
  // brings up the mismatch under the second field at once. Turning the switch off clears both
  // messages, as the validators then return nullopt.
  password_.setError(passwordTouched_ ? validatePassword() : std::nullopt);
  confirm_.setError(confirmTouched_ ? validateConfirm() : std::nullopt);

  // Only the two actions are locked during a backup; the fields stay editable.
  cancel_.set_sensitive(!isLoading_);
  create_.set_sensitive(!isLoading_);
  create_.setBusy(isLoading_);
}

// Fills both fields with the same text, so the pair matches without retyping. A mismatch may be
// set after the first call, but the second call's change handler validates again and clears it.
void BackupDialog::generatePassword() {
  const std::string generated = PasswordGenerator::generate();
  passwordField().set_text(generated);
  confirmField().set_text(generated);
}

void BackupDialog::copyPassword() {
  const std::shared_ptr<SnackBarService> toasts = container_.read(snackBarServiceProvider);
  // Trimmed like the password handed to the backup, so the clipboard holds the text that will open
  // the file. The std::string owns its text after the temporary from get_text() is gone.
  const std::string trimmed(text::trim(passwordField().get_text().raw()));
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

// Marking both fields as touched makes untouched empty ones show their messages too. isLoading_ is
// set only after validation passes, so a rejected attempt leaves the buttons usable.
void BackupDialog::startBackup() {
  if (isLoading_) return;
  passwordTouched_ = true;
  confirmTouched_ = true;
  updateState();
  if (validatePassword() || validateConfirm()) return;
  isLoading_ = true;
  updateState();

  std::optional<std::string> password;
  // Taken before the wait, so later edits in the fields do not reach this backup. With the switch
  // off it stays nullopt, even if the hidden fields hold text.
  if (usePassword_.get_active()) password = std::string(text::trim(passwordField().get_text().raw()));
  ProviderContainer& container = container_;
  container.future(currentTenantDatabaseProvider)
      .then([this, alive = life_.token(), &container,
             password = std::move(password)](const Result<std::shared_ptr<TenantDatabase>>& db) mutable {
        // Checked before any member is used, since the dialog may be destroyed while the database
        // is loading. Every later exit goes through finish(), or the form would stay locked.
        if (!alive) return;
        if (!db.ok()) return finish(false, false, db.error());
        if (!db.value()) return finish(false, false, std::make_exception_ptr(StateError(kNoDatabaseMessage)));
        // Used as the name when the organization's metadata is not loaded or is empty.
        std::string name = "Organization";
        const auto meta = container.read(currentOrganizationMetaProvider);
        if (meta.hasValue() && meta.value().has_value()) name = meta.value()->name;
        try {
          DatabaseBackupService::createBackup(db.value(), name, std::move(password),
                                              container.read(fileDialogsProvider),
                                              [this, alive](BackgroundResult<bool> result) {
                                                // A second check, as the dialog can also go away
                                                // while the backup is written. The value is read
                                                // only when the result is ok.
                                                if (!alive) return;
                                                finish(result.ok(), result.ok() && *result.value, result.error);
                                              });
        } catch (...) {
          // Covers what is thrown before the work starts; failures during it arrive through the
          // callback.
          finish(false, false, std::current_exception());
        }
      });
}

// Three outcomes: ok false is a failure, ok true with written false is a cancelled save, and both
// true is a finished backup. `error` must be set when ok is false, because it is rethrown here to
// get its text for the log.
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
  // Kept last, so no member is touched after the owner has been told to close.
  close_(true);
}

}  // namespace klemvora
