#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "core/presentation/widgets/form_scaffold.h"
#include "core/utils/app_input_formatters.h"
#include "platform/providers/container.h"

namespace klemvora {

// The toast when the registry could not create the organization.
inline constexpr const char* kCreateOrganizationFailedMessage = "Не удалось создать организацию";

// What the name field lets through as the user types: a white space at the
// very start goes, and so does every run of two or more white spaces.
[[nodiscard]] const TextInputFormatter& organizationNameInputFormatter();

// The "Добавить организацию" dialog: one name field, "Отмена" and "Добавить"
// (the default: Enter in the field adds). It reads the registry, the
// organization list and the toast service from `container` when the user
// acts. A click outside does not close it; Escape does, as "Отмена" would.
class AddOrganizationDialog : public FormScaffold {
 public:
  // `close` takes the dialog off the screen; the dialog itself stays alive
  // with its owner.
  AddOrganizationDialog(ProviderContainer& container, std::function<void()> close);

  // The name checks: the shared rules for a name, then, once the
  // organization list has loaded, whether another organization already has
  // the name (letter case and surrounding spaces do not count).
  [[nodiscard]] std::optional<std::string> validate() const;

  // What "Добавить" does. A second press while the organization is being
  // created, or after it was, is ignored: a double click makes one
  // organization. A failure shows an error toast and keeps the dialog open.
  void submit();

  [[nodiscard]] Gtk::Entry& nameField() { return field_.entry(); }
  [[nodiscard]] Gtk::Button& addButton() { return add_; }
  [[nodiscard]] Gtk::Button& cancelButton() { return cancel_; }
  // The message under the field, empty while there is none.
  [[nodiscard]] Glib::ustring errorText() const { return field_.error(); }

 private:
  [[nodiscard]] bool shown() const { return get_parent() != nullptr; }

  ProviderContainer& container_;
  std::function<void()> close_;
  FormField& field_;
  Gtk::Button& cancel_;
  Gtk::Button& add_;
  bool creating_ = false;
  bool created_ = false;
};

}  // namespace klemvora
