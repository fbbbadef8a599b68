#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/presentation/widgets/form_scaffold.h"
#include "platform/providers/container.h"
#include "platform/scheduling.h"

namespace klemvora {

class InlineBanner;

// The sheet "Восстановление организации": reads a backup file (asking for
// its password when it has one), shows the organization's name for editing,
// and restores it as a new organization. It closes itself through `close`
// with true after a restore and with false on "Отмена".
class RestoreBackupDialog : public FormScaffold {
 public:
  // What the body shows: nothing (a newer backup), progress, the name
  // field, or the password field.
  enum class Body { none, progress, name, password };

  RestoreBackupDialog(ProviderContainer& container, std::filesystem::path file, bool isEncrypted,
                      std::function<void(bool restored)> close);
  ~RestoreBackupDialog() override;

  // Reads the file with `password` (none for a file without one).
  void tryDecryptAndLoad(std::optional<std::string> password);
  // Restores the read copy under the entered name.
  void submit();
  // "Отмена", unless a preview or a restore is running.
  void cancel();

  [[nodiscard]] Body body() const { return body_; }
  [[nodiscard]] bool isLoading() const { return isLoading_; }
  [[nodiscard]] bool isLoaded() const { return isLoaded_; }
  [[nodiscard]] Gtk::Entry& nameField() { return name_.entry(); }
  [[nodiscard]] Gtk::Entry& passwordField() { return password_.entry(); }
  [[nodiscard]] Gtk::Button& visibilityButton() { return visibility_; }
  [[nodiscard]] Gtk::Button& cancelButton() { return cancel_; }
  // "Проверить" or "Восстановить"; hidden for a newer backup.
  [[nodiscard]] Gtk::Button& primaryButton() { return primary_; }
  [[nodiscard]] Glib::ustring primaryLabel() const { return primary_.text(); }
  // The error banner's text, empty while it is hidden.
  [[nodiscard]] Glib::ustring errorMessage() const;
  [[nodiscard]] Glib::ustring nameError() const { return name_.error(); }
  [[nodiscard]] Glib::ustring passwordError() const { return password_.error(); }

 private:
  [[nodiscard]] std::optional<std::string> validateName() const;
  [[nodiscard]] std::optional<std::string> validatePassword() const;
  void updateState();

  ProviderContainer& container_;
  std::filesystem::path file_;
  bool isEncrypted_;
  std::function<void(bool)> close_;

  bool isLoading_ = false;
  bool isLoaded_ = false;
  bool isNewerVersion_ = false;
  bool obscurePassword_ = true;
  bool nameTouched_ = false;
  bool passwordTouched_ = false;
  std::optional<std::string> passwordError_;
  std::optional<std::string> errorMessage_;
  std::shared_ptr<const std::vector<std::uint8_t>> decryptedBytes_;
  Body body_ = Body::none;

  Gtk::Stack bodyStack_;
  Gtk::Box emptyPage_;
  Gtk::Spinner progress_;
  FormField name_;
  Gtk::Box passwordPage_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label notice_;
  FormField password_;
  Gtk::Button visibility_;
  Gtk::Image visibilityIcon_;
  InlineBanner* banner_ = nullptr;
  Gtk::Button& cancel_;
  ProgressButton& primary_;
  Lifeline life_;
};

}  // namespace klemvora
