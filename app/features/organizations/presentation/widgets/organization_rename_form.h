#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "features/organizations/domain/organization_meta.h"
#include "platform/providers/container.h"

namespace klemvora {

// The bottom sheet that renames the open organization: one name field,
// "Отмена" and "Сохранить". It closes itself after a rename (or when the
// name did not change); a taken name keeps it open with the message under
// the field.
class OrganizationRenameForm : public Gtk::Box {
 public:
  // `container` is the organization's scope, where its controller lives.
  OrganizationRenameForm(OrganizationMetaEntity organization, ProviderContainer& container);
  ~OrganizationRenameForm() override;

  // Whether it is still on screen (not closed, nor closing).
  [[nodiscard]] bool shown() const { return !closing_; }
  // Closes the sheet once the current event is handled.
  void close();
  // Emitted when the sheet starts closing.
  [[nodiscard]] sigc::signal<void()>& signalClosed() { return closed_; }

  [[nodiscard]] Gtk::Entry& nameField() { return name_; }
  [[nodiscard]] Gtk::Label& errorLabel() { return error_; }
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
  bool saving_ = false;
  bool closing_ = false;
  // The validator's message (shown first) and the taken-name message.
  std::optional<std::string> validationError_;
  std::optional<std::string> nameError_;

  Gtk::Label heading_;
  Gtk::Label fieldLabel_;
  Gtk::Entry name_;
  Gtk::Box hints_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label error_;
  Gtk::Label counter_;
  Gtk::Box actions_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button cancel_;
  Gtk::Button save_;
  Gtk::Stack saveContent_;
  Gtk::Label saveLabel_;
  Gtk::Spinner saveSpinner_;
  sigc::signal<void()> closed_;
  Subscription controllerSubscription_;
  sigc::connection closeSoon_;
};

}  // namespace klemvora
