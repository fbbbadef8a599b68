#pragma once

#include <gtkmm.h>

#include <functional>

#include "core/presentation/widgets/form_scaffold.h"
#include "features/organizations/domain/organization.h"
#include "platform/providers/container.h"

namespace klemvora {

inline constexpr const char* kOrganizationDeletedMessage = "Организация удалена";
inline constexpr const char* kDeleteOrganizationFailedMessage = "Не удалось удалить организацию";

// "Удалить организацию?": asks before an organization and its database files
// are removed from this device. "Удалить" removes them and closes with a
// success toast; a failure shows an error toast and leaves the dialog open.
// "Отмена" closes it; so do Escape and a click outside it, which the screen
// asks of the dialog layer when it shows the dialog.
class DeleteOrganizationDialog : public FormScaffold {
 public:
  // `close` takes the dialog off the screen; the dialog itself stays alive
  // with its owner.
  DeleteOrganizationDialog(ProviderContainer& container, OrganizationEntity organization,
                           std::function<void()> close);

  // What "Удалить" does.
  void confirm();

  [[nodiscard]] const OrganizationEntity& organization() const { return organization_; }
  [[nodiscard]] Gtk::Button& deleteButton() { return delete_; }
  [[nodiscard]] Gtk::Button& cancelButton() { return cancel_; }

 private:
  [[nodiscard]] bool shown() const { return get_parent() != nullptr; }

  ProviderContainer& container_;
  OrganizationEntity organization_;
  std::function<void()> close_;
  Gtk::Button& cancel_;
  Gtk::Button& delete_;
  bool deleting_ = false;
  bool deleted_ = false;
};

}  // namespace klemvora
