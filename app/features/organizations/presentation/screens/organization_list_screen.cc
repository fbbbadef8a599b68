#include "features/organizations/presentation/screens/organization_list_screen.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <utility>

#include "app/routing/app_router.h"
#include "core/presentation/layouts/centered_column.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/inline_banner.h"
#include "core/theme/app_breakpoints.h"
#include "features/app_update/presentation/widgets/update_menu_badge.h"
#include "features/organizations/presentation/controllers/organizations_list_controller.h"
#include "features/organizations/presentation/widgets/add_organization_dialog.h"
#include "features/organizations/presentation/widgets/delete_organization_dialog.h"
#include "features/organizations/presentation/widgets/restore_backup_dialog.h"
#include "core/presentation/gtk_file_dialogs.h"
#include "core/presentation/widget_later.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "features/organizations/data/services/database_backup_service.h"
#include "features/organizations/presentation/widgets/organization_list_styles.h"
#include "platform/router/router.h"
#ifdef KV_STARTUP_PROBE
#include "startup_probe.h"
#endif

namespace klemvora {
namespace {

constexpr const char* kEmptyMessage =
    "Организации не найдены.\nДля добавления нажмите на кнопку с плюсом внизу экрана.";
// Room below the last row, so the floating buttons never cover it.
constexpr int kListBottomSpace = 104;
constexpr int kEdgeInset = 16;
// The add menu opens and closes, and its "+" turns, in this time.
constexpr unsigned kAddMenuAnimationMs = 100;
constexpr const char* kChooseBackupTitle = "Выберите файл резервной копии";
constexpr const char* kNotABackupToast = "Выбранный файл не является резервной копией приложения Клемвора";
constexpr const char* kUnreadableBackupToast = "Не удалось прочитать файл резервной копии";
constexpr const char* kRestoredToast = "Организация успешно восстановлена";
// Rows made before the list's first frame: more than a tall window shows.
// The others are made after that frame, a batch an idle, so a long list
// shows as soon as a short one and the window keeps answering meanwhile.
constexpr std::size_t kRowsAtOnce = 32;
constexpr std::size_t kRowsPerBatch = 48;

Gtk::Box& menuButtonContent(const char* iconName, const char* text) {
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  icon->set_pixel_size(20);
  content->pack_start(*icon, false, false);
  content->pack_start(*Gtk::make_managed<Gtk::Label>(text), false, false);
  return *content;
}

CenteredColumn& centered(Gtk::Widget& content) {
  auto* column = Gtk::make_managed<CenteredColumn>(CenteredColumn::atMost(static_cast<int>(AppBreakpoints::medium)));
  column->add(content);
  column->set_valign(Gtk::ALIGN_START);
  return *column;
}

// A row of an organization's menu: its icon and its text, 48 high.
Gtk::Button& menuItem(Gtk::Popover& menu, const char* iconName, const char* text, bool danger) {
  auto* item = Gtk::make_managed<Gtk::Button>();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(iconName, Gtk::ICON_SIZE_MENU);
  image->set_pixel_size(20);
  box->pack_start(*image, false, false);
  box->pack_start(*Gtk::make_managed<Gtk::Label>(text), false, false);
  item->add(*box);
  item->set_relief(Gtk::RELIEF_NONE);
  item->get_style_context()->add_class("kv-menu-item");
  if (danger) item->get_style_context()->add_class("kv-org-danger");
  setAccessibleName(*item, text);
  // A row of a menu to assistive technologies, as a Gtk::Menu's would be.
  if (auto accessible = item->get_accessible()) accessible->set_role(Atk::ROLE_MENU_ITEM);
  // The menu closes first, as a menu does, whatever the choice then does.
  item->signal_clicked().connect([&menu] { menu.popdown(); });
  item->show_all();
  return *item;
}

// A menu button whose menu gets its rows just before it first opens, so
// they are in place (and the first takes the focus) as the menu shows.
class MenuButtonFilledOnOpen : public Gtk::MenuButton {
 public:
  explicit MenuButtonFilledOnOpen(std::function<void()> fill) : fill_(std::move(fill)) {}

 protected:
  void on_toggled() override {
    if (get_active() && fill_) {
      const auto fill = std::move(fill_);
      fill_ = nullptr;
      fill();
    }
    Gtk::MenuButton::on_toggled();
  }

 private:
  std::function<void()> fill_;
};

#ifdef KV_STARTUP_PROBE
// The first time the list is drawn with its rows or its empty banner: what
// the start-up benchmark calls content.
void reportContentDrawn(Gtk::Widget& area) {
  static bool armed = false;
  if (armed) return;
  armed = true;
  auto connection = std::make_shared<sigc::connection>();
  *connection = area.signal_draw().connect(
      [connection](const Cairo::RefPtr<Cairo::Context>&) {
        startup_probe_report("content");
        connection->disconnect();
        return false;
      },
      true);
}
#endif

}  // namespace

OrganizationListScreen::OrganizationListScreen(ProviderContainer& container, Router& router)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), container_(container), router_(router) {
  installOrganizationListStyles();
  get_style_context()->add_class("kv-page");
  buildLayout();
  organizations_ = container_.listen(
      allOrganizationsProvider,
      [this](const AsyncValue<std::vector<OrganizationEntity>>& value) { showOrganizations(value); },
      {.fireImmediately = true});
}

OrganizationListScreen::~OrganizationListScreen() {
  organizations_.cancel();
  moreRows_.disconnect();
  // The rows (and their menu buttons) go before the menus attached to them.
  for (Gtk::Widget* row : rows_.get_children()) rows_.remove(*row);
  menus_.clear();
}

void OrganizationListScreen::buildLayout() {
  header_.get_style_context()->add_class("kv-page-header");
  title_.set_text("Выберите организацию");
  title_.get_style_context()->add_class("kv-page-title");
  title_.set_xalign(0.0f);
  title_.set_margin_start(24);
  title_.set_margin_top(16);
  title_.set_margin_bottom(16);
  header_.pack_start(title_, true, true);
  pack_start(header_, false, false);

  // The list area, one page per state.
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  spinner_.set_size_request(40, 40);
  setAccessibleName(spinner_, "Загрузка");
  area_.add(spinner_, "loading");
  errorLabel_.set_text("Ошибка");
  errorLabel_.set_halign(Gtk::ALIGN_CENTER);
  errorLabel_.set_valign(Gtk::ALIGN_CENTER);
  area_.add(errorLabel_, "error");

  auto* banner = Gtk::make_managed<InlineBanner>(kEmptyMessage, InlineBannerColor::secondary);
  auto& emptyColumn = centered(*banner);
  emptyColumn.set_margin_start(kEdgeInset);
  emptyColumn.set_margin_end(kEdgeInset);
  emptyColumn.set_margin_top(8);
  emptyPage_.pack_start(emptyColumn, false, false);
  area_.add(emptyPage_, "empty");

  rows_.set_margin_bottom(kListBottomSpace);
  auto& listColumn = centered(rows_);
  listColumn.set_margin_start(kEdgeInset);
  listColumn.set_margin_end(kEdgeInset);
  listColumn.set_margin_top(8);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(listColumn);
  area_.add(scroller_, "list");
  area_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  // Sized by the state shown: the hidden ones (the banner's wrapped text
  // among them) are then not styled and measured on the way to the list.
  area_.set_homogeneous(false);
  area_.set_hexpand(true);
  area_.set_vexpand(true);
  body_.add(area_);

  // Bottom left: the application settings, pushed over this page, marked
  // while a newer version is known.
  auto* settings = Gtk::make_managed<AppIconButton>("emblem-system-symbolic", "Настройки", 24);
  settings->signal_clicked().connect([this] { router_.push("/settings"); });
  auto badge = std::make_unique<UpdateMenuBadge>(*settings, container_);
  badge->set_halign(Gtk::ALIGN_START);
  badge->set_valign(Gtk::ALIGN_END);
  badge->set_margin_start(kEdgeInset);
  badge->set_margin_bottom(kEdgeInset);
  body_.add_overlay(*badge);
  settingsButton_ = std::move(badge);

  // Bottom right: the "+" and, above it while open, the add menu.
  addOrganizationButton_.add(menuButtonContent("list-add-symbolic", "Добавить организацию"));
  setAccessibleName(addOrganizationButton_, "Добавить организацию");
  addOrganizationButton_.set_halign(Gtk::ALIGN_END);
  addOrganizationButton_.get_style_context()->add_class("kv-filled-button");
  addOrganizationButton_.get_style_context()->add_class("kv-org-menu-button");
  addOrganizationButton_.signal_clicked().connect([this] {
    setAddMenuOpen(false);
    showAddDialog();
  });
  addMenuItems_.pack_start(addOrganizationButton_, false, false);
  restoreButton_.add(menuButtonContent("document-revert-symbolic", "Восстановить из резервной копии"));
  setAccessibleName(restoreButton_, "Восстановить из резервной копии");
  restoreButton_.set_halign(Gtk::ALIGN_END);
  restoreButton_.get_style_context()->add_class("kv-filled-button");
  restoreButton_.get_style_context()->add_class("kv-org-menu-button");
  restoreButton_.signal_clicked().connect([this] {
    setAddMenuOpen(false);
    showRestoreDialog();
  });
  addMenuItems_.pack_start(restoreButton_, false, false);
  addMenuItems_.set_halign(Gtk::ALIGN_END);
  addMenu_.add(addMenuItems_);
  addMenu_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
  addMenu_.set_transition_duration(kAddMenuAnimationMs);
  addMenu_.set_reveal_child(false);
  // Hidden while closed, so its buttons (an icon of their own among them)
  // are not styled, measured and loaded for the first frame.
  addMenu_.set_no_show_all(true);
  addMenu_.property_child_revealed().signal_changed().connect([this] {
    if (!addMenuOpen_ && !addMenu_.get_child_revealed()) addMenu_.hide();
  });

  fabIcon_.set_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  fabIcon_.set_pixel_size(24);
  fab_.add(fabIcon_);
  fab_.set_halign(Gtk::ALIGN_END);
  fab_.get_style_context()->add_class("kv-filled-button");
  fab_.get_style_context()->add_class("kv-org-fab");
  fab_.set_tooltip_text("Меню добавления");
  setAccessibleName(fab_, "Меню добавления");
  fab_.signal_toggled().connect([this] { setAddMenuOpen(fab_.get_active()); });
  signal_key_press_event().connect([this](GdkEventKey* event) {
    if (!addMenuOpen_ || event->keyval != GDK_KEY_Escape) return false;
    setAddMenuOpen(false);
    fab_.grab_focus();
    return true;
  });

  fabColumn_.pack_start(addMenu_, false, false);
  fabColumn_.pack_start(fab_, false, false);
  fabColumn_.set_halign(Gtk::ALIGN_END);
  fabColumn_.set_valign(Gtk::ALIGN_END);
  fabColumn_.set_margin_end(kEdgeInset);
  fabColumn_.set_margin_bottom(kEdgeInset);
  body_.add_overlay(fabColumn_);

  pack_start(body_, true, true);
  show_all();
}

void OrganizationListScreen::setAddMenuOpen(bool open) {
  const bool opening = open && !addMenuOpen_;
  const bool focusInMenu = !open && addMenuOpen_ && (addOrganizationButton_.has_focus() || restoreButton_.has_focus());
  addMenuOpen_ = open;
  if (fab_.get_active() != open) fab_.set_active(open);
  if (open) {
    addMenuItems_.show_all();
    addMenu_.show();
  }
  addMenu_.set_reveal_child(open);
  // Like any menu: opening it moves the focus to its first entry, closing
  // it brings the focus back to the "+".
  if (opening) addOrganizationButton_.grab_focus();
  if (focusInMenu) fab_.grab_focus();
  auto context = fab_.get_style_context();
  if (open) {
    context->add_class("kv-org-fab-open");
  } else {
    context->remove_class("kv-org-fab-open");
  }
}

void OrganizationListScreen::showOrganizations(const AsyncValue<std::vector<OrganizationEntity>>& value) {
  // A list that is only refreshed keeps its rows on show meanwhile.
  if (value.isLoading() && !(value.isRefreshing() && value.hasValue())) {
    spinner_.start();
    area_.set_visible_child("loading");
    return;
  }
  spinner_.stop();
  if (value.hasError()) {
    g_warning("the organization list could not be loaded: %s", value.errorMessage().c_str());
    area_.set_visible_child("error");
    return;
  }
  const auto& organizations = value.value();
  if (organizations.empty()) {
    showList({});
    area_.set_visible_child("empty");
  } else {
    showList(organizations);
    area_.set_visible_child("list");
  }
#ifdef KV_STARTUP_PROBE
  reportContentDrawn(area_);
#endif
}


void OrganizationListScreen::showList(const std::vector<OrganizationEntity>& organizations) {
  // A row that had the keyboard focus gives it back to the same organization.
  std::string focusedId;
  Gtk::Widget* focus = nullptr;
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel()); window != nullptr) focus = window->get_focus();
  for (Gtk::Widget* row : rows_.get_children()) {
    if (focus != nullptr && (focus == row || focus->is_ancestor(*row))) focusedId = row->get_name();
    rows_.remove(*row);
  }
  // A focused row not made yet keeps its claim on the focus.
  if (focusedId.empty() && moreRows_.connected()) focusedId = refocusId_;
  moreRows_.disconnect();
  menus_.clear();
  pendingRows_ = organizations;
  refocusId_ = focusedId;
  addRows(0, kRowsAtOnce);
}

void OrganizationListScreen::addRows(std::size_t from, std::size_t count) {
  const std::size_t total = pendingRows_.size();
  const std::size_t end = std::min(total, from + count);
  Gtk::Widget* refocus = nullptr;
  for (std::size_t i = from; i < end; ++i) {
    const OrganizationEntity& organization = pendingRows_[i];
    auto* tile = Gtk::make_managed<AppExpressiveListTile>(AppExpressiveListTile::Params{
        .title = organization.name,
        .trailing = &makeActionsButton(organization),
        // Opening replaces this page, tile and all: not inside the tile's own handler.
        .onTap =
            [this, organization] {
              later(*this, [this, organization] { openOrganization(organization); });
            },
        .isFirst = i == 0,
        .isLast = i + 1 == total});
    tile->set_name(organization.id);
    rows_.pack_start(*tile, false, false);
    tile->show();
    if (!refocusId_.empty() && organization.id == refocusId_) refocus = tile;
  }
  if (refocus != nullptr) {
    refocusId_.clear();
    refocus->grab_focus();
  }
  if (end == total) {
    pendingRows_.clear();
    refocusId_.clear();
    return;
  }
  moreRows_ = Glib::signal_idle().connect(
      [this, end] {
        addRows(end, kRowsPerBatch);
        return false;
      },
      Glib::PRIORITY_DEFAULT_IDLE);
}

Gtk::Widget& OrganizationListScreen::makeActionsButton(const OrganizationEntity& organization) {
  // A popover rather than a Gtk::Menu: it is drawn in the theme's colours
  // with rounded corners, where a menu window takes GTK's own. Its rows are
  // made when it first opens: a list of many organizations would otherwise
  // build a menu for every row, almost none of which is ever opened.
  auto menu = std::make_unique<Gtk::Popover>();
  menu->get_style_context()->add_class("kv-menu");
  menu->set_position(Gtk::POS_BOTTOM);
  Gtk::Popover& popover = *menu;
  auto* button = Gtk::make_managed<MenuButtonFilledOnOpen>([this, &popover, organization] {
    auto* items = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    auto& open = menuItem(popover, "document-open-symbolic", "Открыть", false);
    auto& remove = menuItem(popover, "edit-delete-symbolic", "Удалить", true);
    // The choice runs once the menu has closed: opening replaces this page,
    // which must not go while its menu is still busy with the click.
    open.signal_clicked().connect([this, organization] {
      later(*this, [this, organization] { openOrganization(organization); });
    });
    remove.signal_clicked().connect([this, organization] {
      later(*this, [this, organization] { showDeleteDialog(organization); });
    });
    items->pack_start(open, false, false);
    items->pack_start(remove, false, false);
    popover.add(*items);
    items->show_all();
  });
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name("view-more-symbolic", Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(20);
  button->add(*image);
  button->set_popover(popover);
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_tooltip_text("Действия");
  button->get_style_context()->add_class("kv-icon-button");
  setAccessibleName(*button, "Действия");
  if (auto accessible = button->get_accessible()) accessible->set_description(organization.name);
  button->show_all();
  menus_.push_back(std::move(menu));
  return *button;
}

void OrganizationListScreen::openOrganization(const OrganizationEntity& organization) {
  // The organization replaces this page; the page is gone when go returns.
  const std::string location = organizationLocation(organization.id);
  Router& router = router_;
  router.go(location);
}

void OrganizationListScreen::showAddDialog() {
  // A fresh form every time: nothing typed before survives.
  auto dialog = std::make_unique<AddOrganizationDialog>(container_, [this] { addDialog_.close(); });
  DialogOptions options{.title = dialog->title(),
                        // Escape closes it; a click outside does not, so a typed name is not lost.
                        .dismissal = {.onEscape = true},
                        .initialFocus = &dialog->nameField(),
                        .defaultWidget = &dialog->addButton(),
                        // The add menu it was chosen from has closed: the "+" gets the focus back.
                        .opener = &fab_};
  addDialog_.show(container_.read(rootNavigatorKeyProvider)->overlay, std::move(dialog), std::move(options));
}

void OrganizationListScreen::showDeleteDialog(const OrganizationEntity& organization) {
  auto dialog =
      std::make_unique<DeleteOrganizationDialog>(container_, organization, [this] { deleteDialog_.close(); });
  // The focus starts on "Отмена": Enter right away must not delete.
  DialogOptions options{.title = dialog->title(),
                        .dismissal = {.onEscape = true, .onClickOutside = true},
                        .initialFocus = &dialog->cancelButton()};
  deleteDialog_.show(container_.read(rootNavigatorKeyProvider)->overlay, std::move(dialog), std::move(options));
}

void OrganizationListScreen::showRestoreDialog() {
  std::shared_ptr<FileDialogs> dialogs;
  try {
    dialogs = container_.read(fileDialogsProvider);
  } catch (const std::exception& e) {
    g_warning("the file dialog could not be opened: %s", e.what());
    container_.read(snackBarServiceProvider)->showError(kUnreadableBackupToast);
    return;
  }
  dialogs->chooseFilesToOpen(kChooseBackupTitle, [this, alive = life_.token()](std::vector<std::filesystem::path> files) {
    if (!alive) return;
    // Cancelled, or a file that is not on this machine: nothing to say.
    if (files.empty() || (files.size() == 1 && files.front().empty())) return;
    if (files.size() > 1) {
      container_.read(snackBarServiceProvider)->showError(kUnreadableBackupToast);
      return;
    }
    bool isEncrypted = false;
    try {
      isEncrypted = DatabaseBackupService::isBackupEncrypted(files.front());
    } catch (const std::exception& e) {
      g_debug("not a backup file: %s", e.what());
      container_.read(snackBarServiceProvider)->showError(kNotABackupToast);
      return;
    }
    openRestoreSheet(files.front(), isEncrypted);
  });
}

void OrganizationListScreen::openRestoreSheet(const std::filesystem::path& file, bool isEncrypted) {
  auto dialog = std::make_unique<RestoreBackupDialog>(container_, file, isEncrypted, [this](bool restored) {
    restoreDialog_.close();
    if (restored) container_.read(snackBarServiceProvider)->showSuccess(kRestoredToast);
  });
  DialogOptions options{.title = dialog->title(),
                        .placement = DialogPlacement::bottom,
                        // Escape is "Отмена", which waits while a file is read or restored.
                        .dismissal = {.onEscape = true,
                                      .dismiss =
                                          [this] {
                                            if (RestoreBackupDialog* shown = restoreDialog()) shown->cancel();
                                          }},
                        .defaultWidget = &dialog->primaryButton(),
                        // The add menu it was chosen from has closed: the "+" gets the focus back.
                        .opener = &fab_};
  restoreDialog_.show(container_.read(rootNavigatorKeyProvider)->overlay, std::move(dialog), std::move(options));
}

RestoreBackupDialog* OrganizationListScreen::restoreDialog() const {
  return restoreDialog_.get<RestoreBackupDialog>();
}

AddOrganizationDialog* OrganizationListScreen::addDialog() const { return addDialog_.get<AddOrganizationDialog>(); }

DeleteOrganizationDialog* OrganizationListScreen::deleteDialog() const {
  return deleteDialog_.get<DeleteOrganizationDialog>();
}

}  // namespace klemvora
