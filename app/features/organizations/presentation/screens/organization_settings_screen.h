#pragma once

#include <gtkmm.h>

#include <optional>

#include "app/routing/app_screens.h"
#include "core/presentation/dialog_layer.h"
#include "core/presentation/layouts/centered_column.h"
#include "features/organizations/domain/organization_meta.h"
#include "features/organizations/presentation/widgets/organization_page.h"
#include "platform/providers/async_value.h"
#include "platform/providers/container.h"

namespace klemvora {

class BackupDialog;
class OrganizationRenameForm;

// "Настройки организации": the open organization's name, with the way to
// rename it, its creation time, and the way to write a backup of it. It follows the organization's metadata,
// so a rename shows at once.
class OrganizationSettingsScreen : public OrganizationPage {
 public:
  explicit OrganizationSettingsScreen(ScreenContext context);
  ~OrganizationSettingsScreen() override;

  // The rename sheet while it is open, else null.
  [[nodiscard]] OrganizationRenameForm* renameForm() const;
  // Opens the rename sheet, as the edit button does.
  void openRenameForm();
  [[nodiscard]] Gtk::Button* editButton() const { return editButton_; }

  // The backup sheet while it is open, else null.
  [[nodiscard]] BackupDialog* backupDialog() const;
  // Opens the backup sheet, as the download button does.
  void openBackupDialog();
  [[nodiscard]] Gtk::Button* backupButton() const { return backupButton_; }

 private:
  void show(const AsyncValue<std::optional<OrganizationMetaEntity>>& meta);
  void clear();

  ScreenContext context_;
  Gtk::ScrolledWindow scroller_;
  CenteredColumn column_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL};
  std::optional<OrganizationMetaEntity> shown_;
  Gtk::Button* editButton_ = nullptr;
  DialogHandle rename_;
  Gtk::Button* backupButton_ = nullptr;
  DialogHandle backup_;
  Subscription metaSubscription_;
};

}  // namespace klemvora
