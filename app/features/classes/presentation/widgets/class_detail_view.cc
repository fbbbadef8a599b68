#include "features/attendance/presentation/widgets/visitor_check_in_form.h"
#include "features/classes/presentation/widgets/class_detail_view.h"

#include <exception>
#include <memory>
#include <utility>

#include "app/routing/app_router.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widget_later.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/inline_banner.h"
#include "core/presentation/widgets/page_header.h"
#include "features/classes/domain/usecases/delete_class_use_case.h"
#include "features/classes/presentation/controllers/class_detail_provider.h"
#include "features/classes/presentation/controllers/classes_controller.h"
#include "features/classes/presentation/widgets/classes_update_form.h"
#include "platform/router/location.h"
#include "platform/scheduling.h"

namespace klemvora {
namespace {

Gtk::Label& centred(const Glib::ustring& text, const char* styleClass = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_valign(Gtk::ALIGN_CENTER);
  label->set_vexpand(true);
  if (styleClass != nullptr) label->get_style_context()->add_class(styleClass);
  return *label;
}

Gtk::Button& iconButton(const char* iconName, const Glib::ustring& text, const char* styleClass) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* image = Gtk::make_managed<Gtk::Image>(iconName, Gtk::ICON_SIZE_BUTTON);
  markDecorative(*image);
  box->pack_start(*image, false, false);
  box->pack_start(*Gtk::make_managed<Gtk::Label>(text), false, false);
  button->add(*box);
  button->get_style_context()->add_class(styleClass);
  setAccessibleName(*button, text);
  return *button;
}

std::string startText(const ClassModel& model) { return model.startAtDateRu() + " " + model.startAtTimeRu(); }

}  // namespace

ClassDeleteDialog::ClassDeleteDialog(const ClassModel& model)
    : FormScaffold("Удалить занятие?"),
      series_(model.seriesId.has_value()),
      cancel_(addAction("Отмена", ActionStyle::text)),
      delete_(addProgressAction("Удалить", ActionStyle::danger)) {
  set_size_request(360, -1);
  addText(model.name);
  addText(startText(model));
  if (series_) {
    for (std::size_t i = 0; i < scopes_.size(); ++i) {
      scopes_[i].set_label(std::string(label(kClassesUpdateTypes[i])));
      scopes_[i].set_group(group_);
      scopeBox_.pack_start(scopes_[i], Gtk::PACK_SHRINK);
    }
    scopes_[0].set_active(true);
    addRow(scopeBox_);
  }
}

Gtk::RadioButton* ClassDeleteDialog::scopeButton(ClassesUpdateType type) {
  return series_ ? &scopes_.at(static_cast<std::size_t>(type)) : nullptr;
}

ClassesUpdateType ClassDeleteDialog::scope() const {
  for (std::size_t i = 0; series_ && i < scopes_.size(); ++i) {
    if (scopes_[i].get_active()) return kClassesUpdateTypes[i];
  }
  return ClassesUpdateType::one;
}

void ClassDeleteDialog::setBusy(bool busy) {
  busy_ = busy;
  cancel_.set_sensitive(!busy);
  delete_.set_sensitive(!busy);
  scopeBox_.set_sensitive(!busy);
  delete_.setBusy(busy);
}

ClassDetailView::ClassDetailView(ScreenContext context, std::string classId, ListDetailContext list)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      classId_(std::move(classId)),
      list_(std::move(list)),
      column_(CenteredColumn::detailsPadding()) {
  get_style_context()->add_class("kv-page");
  header_ = Gtk::make_managed<PageHeader>("", list_.back);
  pack_start(*header_, false, false);
  content_.set_margin_top(8);
  content_.set_margin_bottom(24);
  column_.add(content_);
  // Always a scroller, even when the content fits.
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  scroller_.set_vexpand(true);
  setAccessibleName(scroller_, "Карточка занятия");
  scroller_.add(column_);
  pack_start(scroller_, true, true);
  show_all();
  stream_ = context_.container.listen(
      classStreamProvider(classId_),
      [this](const AsyncValue<std::optional<ClassModel>>& value) {
        value_ = value;
        scheduleRebuild();
      },
      {.fireImmediately = true});
  rebuild();
}

ClassDetailView::~ClassDetailView() {
  life_.reset();
  stream_.cancel();
}

void ClassDetailView::scheduleRebuild() {
  // Later: a change may come from a button of the content being replaced.
  if (rebuildPending_) return;
  rebuildPending_ = true;
  runSoon(life_.token(), [this] {
    rebuildPending_ = false;
    rebuild();
  });
}

void ClassDetailView::rebuild() {
  for (Gtk::Widget* child : content_.get_children()) content_.remove(*child);
  delete_ = nullptr;
  checkIn_ = nullptr;
  edit_ = nullptr;
  if (value_.hasError()) {
    header_->titleLabel().set_text("");
    content_.pack_start(centred("Ошибка загрузки", "kv-error-text"), true, true, 48);
  } else if (!value_.hasValue()) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_size_request(32, 32);
    spinner->start();
    content_.pack_start(*spinner, false, false, 48);
  } else if (!value_.value()) {
    header_->titleLabel().set_text("Занятие не найдено");
    content_.pack_start(centred("Занятие не найдено"), true, true, 48);
  } else {
    showClass(*value_.value());
  }
  content_.show_all();
}

void ClassDetailView::showClass(const ClassModel& model) {
  header_->titleLabel().set_text(model.name);
  if (model.isDeleted) {
    content_.pack_start(*Gtk::make_managed<InlineBanner>("Занятие удалено.", InlineBannerColor::error), false, false);
  }

  std::vector<std::pair<Glib::ustring, Glib::ustring>> rows = {{"UUID занятия", model.id}, {"Название", model.name}};
  if (!model.description.empty()) rows.emplace_back("Описание", model.description);
  rows.emplace_back("Начало занятия", startText(model));
  rows.emplace_back("Окончание занятия", model.endAtDateRu() + " " + model.endAtTimeRu());
  rows.emplace_back("Добавлено", model.createdAtRu());
  auto* tiles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    tiles->pack_start(*Gtk::make_managed<AppExpressiveListTile>(AppExpressiveListTile::Params{
                          .title = rows[i].first, .subtitle = rows[i].second, .isFirst = i == 0,
                          .isLast = i + 1 == rows.size()}),
                      false, false);
  }
  content_.pack_start(*tiles, false, false);

  if (!model.isDeleted) {
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    buttons->set_halign(Gtk::ALIGN_END);
    delete_ = &iconButton("user-trash-symbolic", "Удалить", "kv-text-button");
    delete_->get_style_context()->add_class("kv-danger");
    edit_ = &iconButton("document-edit-symbolic", "Редактировать", "kv-filled-button");
    checkIn_ = &iconButton("object-select-symbolic", "Отметить посетителей", "kv-text-button");
    delete_->signal_clicked().connect([this, model] { confirmDelete(model); });
    checkIn_->signal_clicked().connect(
        [this, model] { VisitorCheckInForm::show(dialog_, context_.container, model); });
    edit_->signal_clicked().connect([this, model] { showEditForm(model); });
    buttons->pack_start(*delete_, false, false);
    buttons->pack_start(*checkIn_, false, false);
    buttons->pack_start(*edit_, false, false);
    content_.pack_start(*buttons, false, false);
  }

  auto* links = Gtk::make_managed<Gtk::Label>("Ссылки");
  links->set_xalign(0);
  links->get_style_context()->add_class("kv-section-heading");
  content_.pack_start(*links, false, false, 8);
  auto* arrow = Gtk::make_managed<Gtk::Image>();
  arrow->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
  arrow->set_pixel_size(16);
  markDecorative(*arrow);
  content_.pack_start(*Gtk::make_managed<AppExpressiveListTile>(AppExpressiveListTile::Params{
                          .title = "Посетители",
                          .trailing = arrow,
                          .onTap = [this] { goToVisits(); },
                          .isFirst = true,
                          .isLast = true}),
                      false, false);
}

void ClassDetailView::goToVisits() {
  const std::string orgId = context_.container.read(currentOrgIdProvider);
  const std::string location = organizationLocation(orgId, "attendance") + "?classId=" + percentEncode(classId_);
  // A go: the visits page replaces the timetable, this page included.
  later(*this, [&router = context_.router, location] { router.go(location); });
}

void ClassDetailView::confirmDelete(const ClassModel& model) {
  auto& dialog = dialog_.show(context_.container.read(rootNavigatorKeyProvider)->overlay,
                              std::make_unique<ClassDeleteDialog>(model),
                              {.title = "Удалить занятие?", .dismissal = {.onEscape = true, .dismiss = [this] {
                                 auto* shown = dialog_.get<ClassDeleteDialog>();
                                 if (shown != nullptr && !shown->busy()) dialog_.close();
                               }}});
  dialog.cancelButton().signal_clicked().connect([this] {
    auto* shown = dialog_.get<ClassDeleteDialog>();
    if (shown != nullptr && !shown->busy()) dialog_.close();
  });
  dialog.deleteButton().signal_clicked().connect([this, &dialog, model] { deleteClass(dialog, model); });
}

void ClassDetailView::deleteClass(ClassDeleteDialog& dialog, const ClassModel& model) {
  if (dialog.busy()) return;
  dialog.setBusy(true);
  ProviderContainer& container = context_.container;
  std::int64_t count = 0;
  try {
    count = container.read(deleteClassUseCaseProvider)->call(model, dialog.scope());
  } catch (const std::exception& error) {
    // Counted as nothing deleted: the dialog opens up again for another try.
    g_warning("deleting classes failed: %s", error.what());
  }
  if (dialog_.get<ClassDeleteDialog>() != &dialog) return;
  dialog.setBusy(false);
  auto snackBar = container.read(snackBarServiceProvider);
  if (count < 1) {
    snackBar->showError(kClassesDeleteFailedToast);
    return;
  }
  dialog_.close();
  snackBar->showSuccess(kClassesDeletedToastPrefix + std::to_string(count));
  if (list_.deleted) {
    // Reloads the list, clears the selection and closes a page of its own;
    // this view may go with it, so it is the last thing done here.
    list_.deleted(model.id);
  } else {
    (void)container.notifier(classesControllerProvider).refresh();
  }
}

void ClassDetailView::showEditForm(const ClassModel& model) {
  ClassesUpdateForm::show(dialog_, context_.container.read(rootNavigatorKeyProvider)->overlay, context_.container,
                          model);
}

}  // namespace klemvora
