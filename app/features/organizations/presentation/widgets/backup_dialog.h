#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "core/presentation/widgets/form_scaffold.h"
#include "platform/providers/container.h"
#include "platform/scheduling.h"

namespace klemvora {

// The sheet "Создание резервной копии": writes a backup of the open
// organization, protected by a password unless the user switches it off.
// It closes itself through `close` with true once a backup was written, and
// with false on "Отмена"; a cancelled save dialog leaves it open as it was.
class BackupDialog : public FormScaffold {
 public:
  // `container` is the organization's scope.
  BackupDialog(ProviderContainer& container, std::function<void(bool written)> close);
  ~BackupDialog() override;

  // Validates the form and writes the backup.
  void startBackup();
  // "Отмена", unless a backup is being written.
  void cancel();

  [[nodiscard]] bool isLoading() const { return isLoading_; }
  [[nodiscard]] Gtk::Switch& usePasswordSwitch() { return usePassword_; }
  [[nodiscard]] Gtk::Entry& passwordField() { return password_.entry(); }
  [[nodiscard]] Gtk::Entry& confirmField() { return confirm_.entry(); }
  [[nodiscard]] Gtk::Button& generateButton() { return *generate_; }
  [[nodiscard]] Gtk::Button& copyButton() { return *copy_; }
  [[nodiscard]] Gtk::Button& visibilityButton() { return visibility_; }
  [[nodiscard]] Gtk::Button& cancelButton() { return cancel_; }
  [[nodiscard]] Gtk::Button& createButton() { return create_; }
  [[nodiscard]] Gtk::Widget& passwordFields() { return fields_; }
  [[nodiscard]] Gtk::Widget& warningBanner() { return *warning_; }
  // The messages under the fields, empty while there is none.
  [[nodiscard]] Glib::ustring passwordError() const { return password_.error(); }
  [[nodiscard]] Glib::ustring confirmError() const { return confirm_.error(); }

 private:
  [[nodiscard]] std::optional<std::string> validatePassword() const;
  [[nodiscard]] std::optional<std::string> validateConfirm() const;
  void generatePassword();
  void copyPassword();
  void updateState();
  void finish(bool ok, bool written, std::exception_ptr error);

  ProviderContainer& container_;
  std::function<void(bool)> close_;
  bool isLoading_ = false;
  bool obscurePassword_ = true;
  // A field shows its error once the user has edited it or tried to submit.
  bool passwordTouched_ = false;
  bool confirmTouched_ = false;

  Gtk::Box switchRow_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Label switchLabel_;
  Gtk::Switch usePassword_;
  Gtk::Box fields_{Gtk::ORIENTATION_VERTICAL, 8};
  FormField password_;
  FormField confirm_;
  Gtk::Button* generate_ = nullptr;
  Gtk::Button* copy_ = nullptr;
  Gtk::Button visibility_;
  Gtk::Image visibilityIcon_;
  Gtk::Widget* warning_ = nullptr;
  Gtk::Button& cancel_;
  ProgressButton& create_;
  Lifeline life_;
};

}  // namespace klemvora
