/*
 * Reads a backup file in the background, asks for a password or a name as needed, and hands the
 * decrypted bytes to the repository to be restored. The handlers change flags and messages and
 * then call updateState, which derives the visible page, the errors and the buttons from them. A
 * plain file is read from the constructor; an encrypted one waits for the primary button, which
 * first loads and, once loaded, restores. isLoading_ lets one background step run at a time, and a
 * life_ token tells their callbacks whether the dialog still exists.
 */
#include "features/organizations/presentation/widgets/restore_backup_dialog.h"

#include <glib.h>

#include "core/presentation/input_formatter_binding.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/inline_banner.h"
#include "core/utils/app_input_formatters.h"
#include "core/utils/text.h"
#include "database/app_database.h"
#include "features/organizations/data/services/backup_format.h"
#include "features/organizations/data/services/database_backup_service.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/organizations/domain/organization_form_validator.h"
#include "features/organizations/presentation/controllers/organizations_list_controller.h"
#include "features/organizations/presentation/widgets/add_organization_dialog.h"

namespace klemvora {
namespace {

constexpr const char* kEnterPasswordMessage = "Введите пароль";
constexpr const char* kSaveFailedMessage = "Ошибка сохранения";
constexpr const char* kNewerVersionMessage =
    "Резервная копия создана в более новой версии приложения.\n"
    "Пожалуйста, обновите приложение, чтобы восстановить этот файл.";
// A file without a password whose reading failed: there is no password
// field to show the error on, so the banner says it and nothing can be
// restored.
constexpr const char* kDamagedMessage = "Файл резервной копии поврежден и не может быть восстановлен";

// These names are the page keys of bodyStack_, used both to add a page and to switch to it, so
// each body needs a distinct one.
const char* nameOf(RestoreBackupDialog::Body body) {
  switch (body) {
    case RestoreBackupDialog::Body::none:
      return "none";
    case RestoreBackupDialog::Body::progress:
      return "progress";
    case RestoreBackupDialog::Body::name:
      return "name";
    case RestoreBackupDialog::Body::password:
      return "password";
  }
  return "none";
}

}  // namespace

RestoreBackupDialog::RestoreBackupDialog(ProviderContainer& container, std::filesystem::path file, bool isEncrypted,
                                         std::function<void(bool)> close)
    : FormScaffold("Восстановление организации"),
      container_(container),
      file_(std::move(file)),
      isEncrypted_(isEncrypted),
      close_(std::move(close)),
      name_("Название организации", std::nullopt),
      password_("Пароль", std::nullopt),
      cancel_(addAction("Отмена", ActionStyle::text)),
      primary_(addProgressAction("Проверить", ActionStyle::filled)) {
  set_size_request(360, -1);

  bodyStack_.add(emptyPage_, nameOf(Body::none));
  progress_.set_size_request(32, 32);
  progress_.set_halign(Gtk::ALIGN_CENTER);
  progress_.set_margin_top(8);
  progress_.set_margin_bottom(8);
  setAccessibleName(progress_, "Загрузка");
  bodyStack_.add(progress_, nameOf(Body::progress));

  // Enter in either field is the primary action, through the dialog's default.
  nameField().set_max_length(static_cast<int>(OrganizationFormValidator::kMaxNameLength));
  attachInputFormatter(nameField(), organizationNameInputFormatter());
  bodyStack_.add(name_, nameOf(Body::name));

  notice_.set_text("Файл резервной копии защищен паролем");
  notice_.set_xalign(0.0f);
  notice_.set_line_wrap(true);
  notice_.set_margin_bottom(8);
  passwordField().set_visibility(false);
  passwordField().set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  attachInputFormatter(passwordField(), AppInputFormatters::denySpaces());
  visibility_.add(visibilityIcon_);
  visibility_.set_relief(Gtk::RELIEF_NONE);
  visibility_.get_style_context()->add_class("kv-icon-button");
  password_.addTrailing(visibility_);
  passwordPage_.pack_start(notice_, false, false);
  passwordPage_.pack_start(password_, false, false);
  bodyStack_.add(passwordPage_, nameOf(Body::password));
  // A stack that is not homogeneous takes the size of its visible page, so the short name page
  // does not reserve room for the taller password page.
  bodyStack_.set_homogeneous(false);
  bodyStack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  addRow(bodyStack_);

  banner_ = Gtk::make_managed<InlineBanner>("", InlineBannerColor::error);
  addRow(*banner_);
  // Keeps show_all() from revealing an empty banner; updateState decides when it is visible.
  banner_->set_no_show_all(true);

  // Shown and hidden by updateState alone.
  primary_.set_no_show_all(true);

  nameField().signal_changed().connect([this] {
    nameTouched_ = true;
    updateState();
  });
  passwordField().signal_changed().connect([this] {
    passwordTouched_ = true;
    // The wrong-password message was about the previous attempt, so editing drops it. The message
    // for an empty field is worked out afresh by validatePassword.
    passwordError_.reset();
    updateState();
  });
  visibility_.signal_clicked().connect([this] {
    obscurePassword_ = !obscurePassword_;
    updateState();
  });
  cancel_.signal_clicked().connect([this] { cancel(); });
  primary_.signal_clicked().connect([this] {
    // Enter reaches a hidden default button too: a dead end stays one.
    if (!primary_.get_visible()) return;
    // One button serves two steps. For an encrypted file the first press checks the password and,
    // once isLoaded_ is set, the next one restores; a plain file goes straight to restoring.
    if (!isEncrypted_ || isLoaded_) {
      submit();
    } else {
      tryDecryptAndLoad(std::string(text::trim(passwordField().get_text().raw())));
    }
  });

  // GtkStack switches only to a child that is itself visible, so the pages are shown before
  // updateState picks one.
  show_all();
  updateState();
  // A file without a password is read at once.
  if (!isEncrypted_) tryDecryptAndLoad(std::nullopt);
}

RestoreBackupDialog::~RestoreBackupDialog() = default;

Glib::ustring RestoreBackupDialog::errorMessage() const { return banner_->get_visible() ? banner_->message() : ""; }

// Checks the form of the name first and its uniqueness second. While the list of organizations has
// no value there is nothing to compare with, and the name passes this check.
std::optional<std::string> RestoreBackupDialog::validateName() const {
  const std::string text = name_.entry().get_text();
  if (auto message = OrganizationFormValidator::validateName(text)) return message;
  const auto organizations = container_.read(allOrganizationsProvider);
  if (!organizations.hasValue()) return std::nullopt;
  if (OrganizationFormValidator::isNameTaken(text, organizations.value())) {
    return std::string(kRestoredNameTakenMessage);
  }
  return std::nullopt;
}

// An empty field outranks the stored wrong-password message.
std::optional<std::string> RestoreBackupDialog::validatePassword() const {
  if (password_.entry().get_text().empty()) return std::string(kEnterPasswordMessage);
  return passwordError_;
}

void RestoreBackupDialog::updateState() {
  // An encrypted file becomes readable only after a successful load, so the password field stays
  // in view while its password is being checked. A plain file shows the spinner at that point, and
  // during a restore both kinds do.
  const bool readable = !isEncrypted_ || isLoaded_;
  if (isNewerVersion_) {
    body_ = Body::none;
  } else if (readable && isLoading_) {
    body_ = Body::progress;
  } else if (readable) {
    // The held bytes decide: with them the name can be edited, while a plain file whose reading
    // failed has none and gets the empty page.
    body_ = decryptedBytes_ || isLoading_ ? Body::name : Body::none;
  } else {
    body_ = Body::password;
  }
  // updateState runs on each keystroke, so the focus moves only when the page really changes.
  // After a failed restore the page goes from progress back to name, and the name field gets the
  // focus again.
  if (bodyStack_.get_visible_child_name() != nameOf(body_)) {
    bodyStack_.set_visible_child(nameOf(body_));
    if (body_ == Body::name) nameField().grab_focus();
    if (body_ == Body::password) passwordField().grab_focus();
  }
  if (body_ == Body::progress) {
    progress_.start();
  } else {
    progress_.stop();
  }

  passwordField().set_visibility(!obscurePassword_);
  visibilityIcon_.set_from_icon_name(obscurePassword_ ? "view-reveal-symbolic" : "view-conceal-symbolic",
                                     Gtk::ICON_SIZE_BUTTON);
  const char* visibilityPurpose = obscurePassword_ ? "Показать пароль" : "Скрыть пароль";
  visibility_.set_tooltip_text(visibilityPurpose);
  setAccessibleName(visibility_, visibilityPurpose);
  // Errors are held back until the field is touched, so a newly opened form does not start with
  // complaints.
  name_.setError(nameTouched_ ? validateName() : std::nullopt);
  password_.setError(passwordTouched_ ? validatePassword() : std::nullopt);

  banner_->setMessage(errorMessage_.value_or(""));
  banner_->set_visible(errorMessage_.has_value());

  // No way forward from a newer backup, nor from a plain file that could
  // not be read.
  const bool dead = isNewerVersion_ || (!isEncrypted_ && !isLoading_ && !decryptedBytes_);
  // A plain file also counts as dead before its first read, with isLoading_ false and no bytes
  // yet. The constructor starts that read right after its own updateState, which brings the button
  // back in its busy state.
  primary_.set_visible(!dead);
  primary_.setText(readable ? "Восстановить" : "Проверить");
  cancel_.set_sensitive(!isLoading_);
  primary_.set_sensitive(!isLoading_);
  primary_.setBusy(isLoading_);
}

void RestoreBackupDialog::cancel() {
  if (!isLoading_) close_(false);
}

void RestoreBackupDialog::tryDecryptAndLoad(std::optional<std::string> password) {
  if (isLoading_) return;
  // An encrypted file is not read without a password, whichever caller asks. Marking the field as
  // touched is what lets the message appear.
  if (isEncrypted_ && (!password || password->empty())) {
    passwordError_ = kEnterPasswordMessage;
    errorMessage_.reset();
    passwordTouched_ = true;
    updateState();
    return;
  }
  // Raised before the work starts: until the callback lowers it, a second read, a submit and a
  // cancel all return at once.
  isLoading_ = true;
  passwordError_.reset();
  errorMessage_.reset();
  updateState();
  // The dialog may be destroyed while the file is being read, so the callback tests its token
  // before it touches a member.
  DatabaseBackupService::previewBackupAsync(
      file_, std::move(password), [this, alive = life_.token()](BackgroundResult<BackupPreviewResult> result) {
        if (!alive) return;
        isLoading_ = false;
        if (!result.ok()) {
          try {
            std::rethrow_exception(result.error);
          } catch (const std::exception& e) {
            g_debug("reading a backup failed: %s", e.what());
          } catch (...) {
          }
          isLoaded_ = false;
          // A failed read of an encrypted file is shown as a wrong password whatever the cause;
          // the text of a standard exception goes to the debug log only.
          if (isEncrypted_) {
            passwordError_ = backup_format::kWrongPasswordMessage;
            passwordTouched_ = true;
          } else {
            errorMessage_ = kDamagedMessage;
          }
          updateState();
          return;
        }
        BackupPreviewResult& preview = *result.value;
        // A newer schema ends the flow: isNewerVersion_ is not lowered again and the bytes are not
        // kept. If kTenantSchemaVersion were 7, a backup at 7 would load and one at 8 would stop
        // here.
        if (preview.userVersion > kTenantSchemaVersion) {
          errorMessage_ = kNewerVersionMessage;
          isNewerVersion_ = true;
          isLoaded_ = false;
          updateState();
          return;
        }
        decryptedBytes_ = preview.databaseBytes;
        isLoaded_ = true;
        passwordError_.reset();
        errorMessage_.reset();
        nameField().set_text(preview.name);
        // Filling the field has just fired its change handler, which marked it as touched.
        // Lowering the flag afterwards holds back errors on the suggested name until the user
        // edits it or submits.
        nameTouched_ = false;
        updateState();
      });
}

void RestoreBackupDialog::submit() {
  if (isLoading_) return;
  // A submit counts as a touch, so a name error held back so far becomes visible.
  nameTouched_ = true;
  updateState();
  // A bad name has its message on screen by now, and without bytes there is nothing to restore.
  if (validateName() || !decryptedBytes_) return;
  isLoading_ = true;
  errorMessage_.reset();
  updateState();
  container_.read(systemOrganizationsRepositoryProvider)
      ->restoreFromDecryptedBytesAsync(std::string(text::trim(nameField().get_text().raw())), decryptedBytes_,
                                       [this, alive = life_.token()](const std::string&, std::exception_ptr error) {
                                         if (!alive) return;
                                         isLoading_ = false;
                                         if (error) {
                                           try {
                                             std::rethrow_exception(error);
                                           } catch (const std::exception& e) {
                                             g_debug("restoring a backup failed: %s", e.what());
                                           } catch (...) {
                                           }
                                           // The bytes stay loaded: "Восстановить" can be pressed again.
                                           errorMessage_ = kSaveFailedMessage;
                                           updateState();
                                           return;
                                         }
                                         // Stays last, because the callback may take the dialog
                                         // down and its members must not be used after that.
                                         close_(true);
                                       });
}

}  // namespace klemvora
