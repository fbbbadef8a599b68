#include "features/attendance/presentation/widgets/attended_class_detail_view.h"

#include <glib.h>

#include <utility>

#include "app/routing/app_router.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widget_later.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/inline_banner.h"
#include "core/presentation/widgets/page_header.h"
#include "core/theme/app_breakpoints.h"
#include "core/theme/window_width.h"
#include "features/attendance/data/attendance_repository.h"
#include "features/attendance/presentation/controllers/attended_classes_controller.h"
#include "features/students/domain/student_gender.h"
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

Gtk::Widget& forwardArrow() {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(16);
  // Decoration: the row's own name says where it leads.
  markDecorative(*image);
  return *image;
}

}  // namespace

DeleteVisitDialog::DeleteVisitDialog(const Glib::ustring& className)
    : FormScaffold("Удалить посещение занятия?"),
      cancel_((addText(className), addAction("Отмена", ActionStyle::text))),
      delete_(addProgressAction("Удалить", ActionStyle::danger)) {}

void DeleteVisitDialog::setBusy(bool busy) {
  cancel_.set_sensitive(!busy);
  delete_.set_sensitive(!busy);
  delete_.setBusy(busy);
}

AttendedClassDetailView::AttendedClassDetailView(ScreenContext context, std::string visitId, ListDetailContext list)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      visitId_(std::move(visitId)),
      list_(std::move(list)),
      column_(CenteredColumn::detailsPadding()) {
  get_style_context()->add_class("kv-page");
  header_ = Gtk::make_managed<PageHeader>("", list_.back);
  pack_start(*header_, false, false);
  content_.set_margin_top(8);
  content_.set_margin_bottom(24);
  column_.add(content_);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_vexpand(true);
  setAccessibleName(scroller_, "Посещение занятия");
  scroller_.add(column_);
  pack_start(scroller_, true, true);
  show_all();
  stream_ = context_.container.listen(
      attendedClassStreamProvider(visitId_),
      [this](const AsyncValue<std::optional<AttendedClassModel>>& value) {
        value_ = value;
        scheduleRebuild();
      },
      {.fireImmediately = true});
  rebuild();
}

AttendedClassDetailView::~AttendedClassDetailView() {
  life_.reset();
  stream_.cancel();
}

void AttendedClassDetailView::scheduleRebuild() {
  // Later: a change may come from a button of the content being replaced.
  if (rebuildPending_) return;
  rebuildPending_ = true;
  runSoon(life_.token(), [this] {
    rebuildPending_ = false;
    rebuild();
  });
}

void AttendedClassDetailView::rebuild() {
  for (Gtk::Widget* child : content_.get_children()) content_.remove(*child);
  delete_ = nullptr;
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
    showVisit(*value_.value());
  }
  content_.show_all();
}

void AttendedClassDetailView::showVisit(const AttendedClassModel& visit) {
  header_->titleLabel().set_text(visit.className);
  if (auto accessible = get_accessible()) accessible->set_name(visit.className);
  if (visit.isDeleted) {
    content_.pack_start(*Gtk::make_managed<InlineBanner>("Занятие удалено.", InlineBannerColor::error), false, false);
  }
  struct Row {
    Glib::ustring title;
    Glib::ustring value;
    std::function<void()> tap{};
  };
  const std::string orgId = context_.container.read(currentOrgIdProvider);
  std::vector<Row> rows = {
      {"UUID посещения", visit.id},
      {"Занятие", visit.className},
      {"Начало занятия", visit.classStartAtRu()},
      {"Абонемент", visit.ticketName,
       [this, location = organizationLocation(orgId, "tickets") + "?ticketId=" + percentEncode(visit.ticketId)] {
         goTo(location);
       }},
  };
  if (visit.student) {
    rows.push_back({visit.student->gender == StudentGender::female ? "Студентка" : "Студент",
                    visit.student->fullName(),
                    [this, location = organizationLocation(orgId, "students") + "?studentId=" +
                                      percentEncode(visit.student->id)] { goTo(location); }});
  }
  rows.push_back({"Отмечено", visit.createdAtRu()});
  auto* tiles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Row& row = rows[i];
    tiles->pack_start(*Gtk::make_managed<AppExpressiveListTile>(
                          AppExpressiveListTile::Params{.title = row.title,
                                                        .subtitle = row.value,
                                                        .trailing = row.tap ? &forwardArrow() : nullptr,
                                                        .onTap = row.tap,
                                                        .isFirst = i == 0,
                                                        .isLast = i + 1 == rows.size()}),
                      false, false);
  }
  content_.pack_start(*tiles, false, false);

  if (!visit.isDeleted) {
    delete_ = Gtk::make_managed<Gtk::Button>();
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* icon = Gtk::make_managed<Gtk::Image>("user-trash-symbolic", Gtk::ICON_SIZE_BUTTON);
    markDecorative(*icon);
    box->pack_start(*icon, false, false);
    box->pack_start(*Gtk::make_managed<Gtk::Label>("Удалить"), false, false);
    delete_->add(*box);
    delete_->get_style_context()->add_class("kv-text-button");
    delete_->get_style_context()->add_class("kv-danger");
    delete_->set_halign(Gtk::ALIGN_END);
    setAccessibleName(*delete_, "Удалить");
    delete_->signal_clicked().connect([this, visit] { showDeleteDialog(visit); });
    content_.pack_start(*delete_, false, false);
  }
}

void AttendedClassDetailView::goTo(const std::string& location) {
  // A go, not a push: the linked page replaces the visits pages, this one included.
  later(*this, [&router = context_.router, location] { router.go(location); });
}

void AttendedClassDetailView::showDeleteDialog(const AttendedClassModel& visit) {
  auto& dialog = dialog_.show(context_.container.read(rootNavigatorKeyProvider)->overlay,
                              std::make_unique<DeleteVisitDialog>(visit.className),
                              {.title = "Удалить посещение занятия?",
                               .dismissal = {.onEscape = true, .onClickOutside = false}});
  dialog.cancelButton().signal_clicked().connect([this] { dialog_.close(); });
  dialog.deleteButton().signal_clicked().connect([this, visit] { deleteVisit(visit); });
}

void AttendedClassDetailView::deleteVisit(const AttendedClassModel& visit) {
  auto* dialog = dialog_.get<DeleteVisitDialog>();
  if (dialog == nullptr) return;
  dialog->setBusy(true);
  ProviderContainer& container = context_.container;
  const bool ok = container.notifier(attendedClassesControllerProvider).softDelete(visit);
  // The dialog closes whatever the outcome.
  dialog_.close();
  auto snackBar = container.read(snackBarServiceProvider);
  if (!ok) {
    snackBar->showError(kVisitDeleteFailedToast);
    return;
  }
  snackBar->showSuccess(kVisitDeletedToast);
  // Clears the selection beside the list, or closes this page of its own.
  if (list_.deleted) list_.deleted(visit.id);
}

}  // namespace klemvora
