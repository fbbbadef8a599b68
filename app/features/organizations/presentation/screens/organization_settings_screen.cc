/*
 * Shows the open organization's metadata as a column of tiles and opens the rename and backup
 * sheets from their buttons. One subscription drives the content: each metadata change calls
 * show(), which throws the old widgets away and builds a spinner, a message or the tiles. The copy
 * kept in shown_ feeds the rename form, and the two button pointers let focus survive a rebuild.
 * The sheets live in the root overlay, not in this widget, so they are held by handles and closed
 * with the page.
 */
#include "features/organizations/presentation/screens/organization_settings_screen.h"

#include "app/routing/app_router.h"
#include "core/presentation/app_overlay_host.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/utils/date_extensions.h"
#include "features/organizations/presentation/controllers/organization_settings_controller.h"
#include "features/organizations/presentation/widgets/backup_dialog.h"
#include "features/organizations/presentation/widgets/organization_rename_form.h"

namespace klemvora {
namespace {

// The label is managed, so the container it is packed into owns it and the reference stays valid
// until it is removed from there.
Gtk::Widget& centredText(const char* text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_halign(Gtk::ALIGN_CENTER);
  label->set_margin_top(32);
  return *label;
}

}  // namespace

OrganizationSettingsScreen::OrganizationSettingsScreen(ScreenContext context)
    : OrganizationPage("Настройки организации"), context_(context), column_(CenteredColumn::detailsPadding()) {
  content_.set_margin_top(8);
  content_.set_margin_bottom(24);
  column_.add(content_);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_vexpand(true);
  scroller_.add(column_);
  body().pack_start(scroller_, true, true);
  scroller_.show_all();
  // Comes last because fireImmediately runs show() inside this call, and show() needs content_ in
  // place. The page has no window yet at that point, so the focus lookup there finds nothing.
  metaSubscription_ = context_.container.listen(
      currentOrganizationMetaProvider,
      [this](const AsyncValue<std::optional<OrganizationMetaEntity>>& meta) { show(meta); },
      {.fireImmediately = true});
}

OrganizationSettingsScreen::~OrganizationSettingsScreen() {
  // Cancelled first, so that no metadata change can rebuild the rows while the page is being taken
  // down.
  metaSubscription_.cancel();
  // A sheet left open belongs to this page: it uses the organization's scope.
  rename_.close();
  backup_.close();
}

// The children are managed, so removing them destroys them. The button pointers would then dangle
// and are nulled in the same step, and shown_ is emptied so that no rename form can open on data
// that is no longer displayed.
void OrganizationSettingsScreen::clear() {
  for (Gtk::Widget* child : content_.get_children()) content_.remove(*child);
  editButton_ = nullptr;
  backupButton_ = nullptr;
  shown_.reset();
}

void OrganizationSettingsScreen::show(const AsyncValue<std::optional<OrganizationMetaEntity>>& meta) {
  // The rows are built anew; a button that had the focus (the edit button
  // the rename sheet gave it back to) hands it to its successor.
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  Gtk::Widget* focus = window != nullptr ? window->get_focus() : nullptr;
  // Compared before clear() nulls the pointers. The null test on focus matters: without it, no
  // focus and no button would count as a match.
  const bool editFocused = focus != nullptr && focus == editButton_;
  const bool backupFocused = focus != nullptr && focus == backupButton_;
  clear();
  // Only a load that is not a refresh shows the spinner. A refresh falls through to the branches
  // below and is judged by the error or value it carries, so the tiles do not give way to a
  // spinner.
  if (meta.isLoading() && !meta.isRefreshing()) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_size_request(32, 32);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_margin_top(32);
    spinner->start();
    content_.pack_start(*spinner, false, false);
  } else if (meta.hasError()) {
    content_.pack_start(centredText("Ошибка"), false, false);
  } else if (!meta.hasValue() || !meta.value().has_value()) {
    // Reached in two cases: the async value holds nothing, or it holds an optional that is itself
    // empty.
    content_.pack_start(centredText("Метаданные не найдены"), false, false);
  } else {
    const OrganizationMetaEntity& entity = *meta.value();
    // A copy, because openRenameForm() runs on a later click, when the value passed to this call
    // may be gone.
    shown_ = entity;
    auto* edit = Gtk::make_managed<AppIconButton>("document-edit-symbolic", "Редактировать");
    edit->signal_clicked().connect([this] { openRenameForm(); });
    editButton_ = edit;
    content_.pack_start(*Gtk::make_managed<AppExpressiveListTile>(AppExpressiveListTile::Params{
                            .title = "Название организации",
                            .subtitle = entity.name,
                            .trailing = edit,
                            .isFirst = true}),
                        false, false);
    content_.pack_start(*Gtk::make_managed<AppExpressiveListTile>(AppExpressiveListTile::Params{
                            .title = "Дата создания",
                            .subtitle = DateTimeFormatter::rusDateTime(dates::Instant(entity.createdAt))}),
                        false, false);
    auto* backup = Gtk::make_managed<AppIconButton>("document-save-symbolic", "Создать резервную копию");
    backup->signal_clicked().connect([this] { openBackupDialog(); });
    backupButton_ = backup;
    content_.pack_start(*Gtk::make_managed<AppExpressiveListTile>(AppExpressiveListTile::Params{
                            .title = "Резервная копия",
                            .subtitle = "Сохранить резервную копию текущего состояния организации",
                            .trailing = backup,
                            .isLast = true}),
                        false, false);
  }
  content_.show_all();
  // By now the pointers name the new buttons. They are null when a spinner or message replaced the
  // tiles, and the focus is then not moved.
  if (editFocused && editButton_ != nullptr) editButton_->grab_focus();
  if (backupFocused && backupButton_ != nullptr) backupButton_->grab_focus();
}

OrganizationRenameForm* OrganizationSettingsScreen::renameForm() const {
  return rename_.get<OrganizationRenameForm>();
}

void OrganizationSettingsScreen::openRenameForm() {
  // Needs loaded metadata, since the form is built from it; a call while the sheet is already open
  // does nothing.
  if (!shown_ || rename_.shown()) return;
  auto form = std::make_unique<OrganizationRenameForm>(*shown_, context_.container, [this] { rename_.close(); });
  // Filled in before the form is moved into the handle, because it reads the title and takes
  // pointers to the form's widgets. Those pointers stay good after the move: only the ownership
  // changes hands, the form stays where it is in memory.
  DialogOptions options{.title = form->title(),
                        .placement = DialogPlacement::bottom,
                        .dismissal = {.onEscape = true},
                        .initialFocus = &form->nameField(),
                        .defaultWidget = &form->saveButton(),
                        .opener = editButton_};
  rename_.show(context_.container.read(rootNavigatorKeyProvider)->overlay, std::move(form), std::move(options));
}

BackupDialog* OrganizationSettingsScreen::backupDialog() const { return backup_.get<BackupDialog>(); }

void OrganizationSettingsScreen::openBackupDialog() {
  // Unlike the rename sheet, this one does not depend on shown_, so it also opens when no metadata
  // is displayed.
  if (backup_.shown()) return;
  // The dialog's result flag is ignored: the sheet closes the same way for either value.
  auto dialog = std::make_unique<BackupDialog>(context_.container, [this](bool) { backup_.close(); });
  DialogOptions options{.title = dialog->title(),
                        .placement = DialogPlacement::bottom,
                        // Escape is "Отмена", which waits while a backup is written.
                        .dismissal = {.onEscape = true,
                                      .dismiss =
                                          [this] {
                                            // The dialog is looked up when Escape is pressed, not
                                            // captured, because the handle owns it by then and may
                                            // have let it go.
                                            if (BackupDialog* shown = backupDialog()) shown->cancel();
                                          }},
                        .initialFocus = &dialog->passwordField(),
                        .defaultWidget = &dialog->createButton(),
                        .opener = backupButton_};
  backup_.show(context_.container.read(rootNavigatorKeyProvider)->overlay, std::move(dialog), std::move(options));
}

}  // namespace klemvora
