#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "core/presentation/widgets/form_scaffold.h"
#include "features/organizations/domain/organization_meta.h"
#include "platform/providers/container.h"

namespace klemvora {

// The bottom sheet that renames the open organization: one name field,
// "Отмена" and "Сохранить" (the default: Enter in the field saves). It
// closes after a rename (or when the name did not change); a taken name
// keeps it open with the message under the field.
class OrganizationRenameForm : public FormScaffold {
 public:
  // `container` is the organization's scope, where its controller lives.
  // `close` takes the sheet off the screen.
  OrganizationRenameForm(OrganizationMetaEntity organization, ProviderContainer& container,
                         std::function<void()> close);

  // Whether it is still on screen (not closed, nor closing).
  [[nodiscard]] bool shown() const { return !closing_; }
  void close();

  [[nodiscard]] Gtk::Entry& nameField() { return field_.entry(); }
  [[nodiscard]] Gtk::Label& errorLabel() { return field_.errorLabel(); }
  [[nodiscard]] Gtk::Label& counterLabel() { return field_.counterLabel(); }
  [[nodiscard]] Gtk::Button& cancelButton() { return cancel_; }
  [[nodiscard]] Gtk::Button& saveButton() { return save_; }
  [[nodiscard]] bool saving() const { return saving_; }
  [[nodiscard]] const OrganizationMetaEntity& organization() const { return organization_; }

 private:
  void save();
  void onTextChanged();
  void updateState();

  OrganizationMetaEntity organization_;
  ProviderContainer& container_;
  std::function<void()> close_;
  bool saving_ = false;
  bool closing_ = false;
  // The validator's message (shown first) and the taken-name message.
  std::optional<std::string> validationError_;
  std::optional<std::string> nameError_;

  FormField& field_;
  Gtk::Button& cancel_;
  ProgressButton& save_;
  Subscription controllerSubscription_;
};

}  // namespace klemvora
