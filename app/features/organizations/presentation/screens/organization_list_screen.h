#pragma once

#include <gtkmm.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "app/routing/app_screens.h"
#include "core/presentation/app_overlay_host.h"
#include "core/presentation/dialog_layer.h"
#include "features/organizations/domain/organization.h"
#include "platform/providers/async_value.h"
#include "platform/providers/container.h"
#include "platform/scheduling.h"

namespace klemvora {

class AddOrganizationDialog;
class DeleteOrganizationDialog;
class RestoreBackupDialog;
class Router;

// The start page: the organizations of this installation, each opened with
// a tap or through its menu ("Открыть", "Удалить"); a floating "+" whose menu
// adds one or restores one from a backup file; a button to the application
// settings.
//
// The list follows the registry's watched list, so adding and deleting need
// no refresh of their own. The dialogs are layers of the root view, held by
// the screen's dialog handles.
class OrganizationListScreen : public Gtk::Box {
 public:
  OrganizationListScreen(ProviderContainer& container, Router& router);
  ~OrganizationListScreen() override;
  OrganizationListScreen(const OrganizationListScreen&) = delete;
  OrganizationListScreen& operator=(const OrganizationListScreen&) = delete;

  [[nodiscard]] bool addMenuOpen() const { return addMenuOpen_; }
  void setAddMenuOpen(bool open);

  // The dialogs while they are on screen, else null.
  [[nodiscard]] AddOrganizationDialog* addDialog() const;
  [[nodiscard]] DeleteOrganizationDialog* deleteDialog() const;
  [[nodiscard]] RestoreBackupDialog* restoreDialog() const;
  [[nodiscard]] Gtk::Button& restoreButton() { return restoreButton_; }

  // The state the list area shows: "loading", "error", "empty" or "list".
  [[nodiscard]] Glib::ustring areaState() const { return area_.get_visible_child_name(); }

 private:
  void buildLayout();
  void showOrganizations(const AsyncValue<std::vector<OrganizationEntity>>& value);
  void showList(const std::vector<OrganizationEntity>& organizations);
  // Adds the rows of pendingRows_ from `from`, at most `count`; the rest
  // follow in an idle, after the frame that shows these.
  void addRows(std::size_t from, std::size_t count);
  Gtk::Widget& makeActionsButton(const OrganizationEntity& organization);

  void openOrganization(const OrganizationEntity& organization);
  void showAddDialog();
  void showDeleteDialog(const OrganizationEntity& organization);
  // Asks for a backup file, checks its header, then shows the restore sheet.
  void showRestoreDialog();
  void openRestoreSheet(const std::filesystem::path& file, bool isEncrypted);

  ProviderContainer& container_;
  Router& router_;

  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label title_;
  Gtk::Overlay body_;
  Gtk::Stack area_;
  Gtk::Spinner spinner_;
  Gtk::Label errorLabel_;
  Gtk::Box emptyPage_{Gtk::ORIENTATION_VERTICAL};
  Gtk::ScrolledWindow scroller_;
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL};
  // One menu per row; each outlives its row's button.
  std::vector<std::unique_ptr<Gtk::Popover>> menus_;
  // The list being shown, while rows of it are still to be added, and the
  // organization whose row gets the keyboard focus back when it comes.
  std::vector<OrganizationEntity> pendingRows_;
  std::string refocusId_;
  sigc::connection moreRows_;

  std::unique_ptr<Gtk::Widget> settingsButton_;
  Gtk::Box fabColumn_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Revealer addMenu_;
  Gtk::Box addMenuItems_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Button addOrganizationButton_;
  Gtk::Button restoreButton_;
  Gtk::ToggleButton fab_;
  Gtk::Image fabIcon_;
  bool addMenuOpen_ = false;

  DialogHandle addDialog_;
  DialogHandle deleteDialog_;
  DialogHandle restoreDialog_;
  Lifeline life_;

  Subscription organizations_;
};

}  // namespace klemvora
