/*
 * Shows one class as a page of rows with its actions, and asks before deleting it. The constructor
 * watches the class's stream, and showRecord() fills the page from the model it is given. Deletion
 * starts in confirmDelete(), which puts a ClassDeleteDialog on the page's dialog handle: the work
 * step reads the chosen scope from the question and deletes, then the answered step shows the
 * toast and updates the list. The two steps share only a counter of deleted classes. The link to
 * the visits leaves the page through the router.
 */
#include "features/classes/presentation/widgets/class_detail_view.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "app/routing/app_router.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widget_later.h"
#include "core/presentation/widgets/inline_banner.h"
#include "features/attendance/presentation/widgets/visitor_check_in_form.h"
#include "features/classes/domain/usecases/delete_class_use_case.h"
#include "features/classes/presentation/controllers/class_detail_provider.h"
#include "features/classes/presentation/controllers/classes_controller.h"
#include "features/classes/presentation/widgets/classes_update_form.h"
#include "platform/router/location.h"

namespace klemvora {
namespace {

std::string startText(const ClassModel& model) { return model.startAtDateRu() + " " + model.startAtTimeRu(); }

}  // namespace

// A class without a series gets no radio buttons: they stay unpacked and without labels, and
// scope() then falls back to a single class.
ClassDeleteDialog::ClassDeleteDialog(const ClassModel& model)
    : ConfirmDialog("Удалить занятие?", model.name, "Удалить"), series_(model.seriesId.has_value()) {
  addText(startText(model));
  if (series_) {
    for (std::size_t i = 0; i < scopes_.size(); ++i) {
      // Labels and scope() go by position in kClassesUpdateTypes, while scopeButton() goes by the
      // enum's numeric value, so both orders must agree.
      scopes_[i].set_label(std::string(label(kClassesUpdateTypes[i])));
      scopes_[i].set_group(group_);
      scopeBox_.pack_start(scopes_[i], Gtk::PACK_SHRINK);
    }
    // GTK keeps one button of a group active, so a series has a scope chosen from the start.
    scopes_[0].set_active(true);
    addRow(scopeBox_);
  }
}

Gtk::RadioButton* ClassDeleteDialog::scopeButton(ClassesUpdateType type) {
  return series_ ? &scopes_.at(static_cast<std::size_t>(type)) : nullptr;
}

ClassesUpdateType ClassDeleteDialog::scope() const {
  // Testing series_ in the loop condition skips the loop for a class without a series.
  for (std::size_t i = 0; series_ && i < scopes_.size(); ++i) {
    if (scopes_[i].get_active()) return kClassesUpdateTypes[i];
  }
  return ClassesUpdateType::one;
}

void ClassDeleteDialog::setBusy(bool busy) {
  ConfirmDialog::setBusy(busy);
  scopeBox_.set_sensitive(!busy);
}

ClassDetailView::ClassDetailView(ScreenContext context, std::string classId, ListDetailContext list)
    : RecordDetailView(context.container, std::move(classId), std::move(list),
                       {.name = "Карточка занятия",
                        .failedText = "Ошибка загрузки",
                        .notFoundText = "Занятие не найдено",
                        .notFoundTitled = true,
                        // Always a scroller, even when the content fits.
                        .alwaysScrollable = true}),
      context_(context) {
  watch(classStreamProvider(recordId()));
}

void ClassDetailView::showRecord(const ClassModel& model) {
  setTitle(model.name);
  // Packed before the rows so that the banner stands at the top; a deleted class still shows its
  // rows and the link below.
  if (model.isDeleted) {
    content().pack_start(*Gtk::make_managed<InlineBanner>("Занятие удалено.", InlineBannerColor::error), false, false);
  }

  std::vector<RecordRow> rows = {{"UUID занятия", model.id}, {"Название", model.name}};
  if (!model.description.empty()) rows.push_back({"Описание", model.description});
  rows.push_back({"Начало занятия", startText(model)});
  rows.push_back({"Окончание занятия", model.endAtDateRu() + " " + model.endAtTimeRu()});
  rows.push_back({"Добавлено", model.createdAtRu()});
  content().pack_start(rowGroup(rows), false, false);

  if (!model.isDeleted) {
    // The handlers copy the model, because they run on later clicks, when the reference passed to
    // showRecord() may no longer be valid.
    auto& remove = deleteAction([this, model] { confirmDelete(model); });
    // Stays null for a deleted class and is reset by recordCleared(), so users of checkInButton()
    // have to expect null.
    checkIn_ = &actionButton("object-select-symbolic", "Отметить посетителей", "kv-text-button");
    checkIn_->signal_clicked().connect(
        [this, model] { VisitorCheckInForm::show(dialog(), context_.container, model); });
    auto& edit = editAction([this, model] {
      ClassesUpdateForm::show(dialog(), overlay(), context_.container, model);
    });
    content().pack_start(actionRow({&remove, checkIn_, &edit}), false, false);
  }

  content().pack_start(heading("Ссылки"), false, false, 8);
  content().pack_start(rowGroup({{"Посетители", "", [this] { goToVisits(); }}}), false, false);
}

void ClassDetailView::goToVisits() {
  const std::string orgId = context_.container.read(currentOrgIdProvider);
  // The id is encoded so that it stays one query value whatever characters it holds. The location
  // is complete before the jump is deferred, so the deferred step reads nothing from this page.
  const std::string location = organizationLocation(orgId, "attendance") + "?classId=" + percentEncode(recordId());
  // A go: the visits page replaces the timetable, this page included.
  later(*this, [&router = context_.router, location] { router.go(location); });
}

void ClassDetailView::confirmDelete(const ClassModel& model) {
  auto question = std::make_unique<ClassDeleteDialog>(model);
  // Taken before the move below: moving the unique_ptr hands over ownership but leaves the dialog
  // at the same address, so the reference still points to it.
  ClassDeleteDialog& asked = *question;
  ProviderContainer& container = context_.container;
  // How many classes went: none when the delete raised, which leaves the
  // question open for another try.
  auto count = std::make_shared<std::int64_t>(0);
  ConfirmDialog::show(
      dialog(), overlay(), std::move(question),
      {.work =
           [&container, &asked, model, count] {
             // Runs only while the question is there.
             *count = container.read(deleteClassUseCaseProvider)->call(model, asked.scope());
             // Zero deleted classes count as a failure even when nothing was thrown. With 3
             // deleted the question is answered and the toast ends in 3; with 0 the error toast
             // appears and the question stays.
             return *count > 0;
           },
       .answered =
           [snackBar = container.read(snackBarServiceProvider), deleted = list().deleted, &container, id = model.id,
            count](bool done) {
             // Works from captured values and the container, not from the page, because the
             // callback below can close the page.
             if (!done) {
               snackBar->showError(kClassesDeleteFailedToast);
               return;
             }
             snackBar->showSuccess(kClassesDeletedToastPrefix + std::to_string(*count));
             // Without a callback from the list context, the controller is refreshed directly so
             // that the timetable still drops the class.
             if (deleted) {
               // Reloads the list, clears the selection and closes a page of its own.
               deleted(id);
             } else {
               (void)container.notifier(classesControllerProvider).refresh();
             }
           },
       .keepOpenOnFailure = true,
       .dismissOnClickOutside = false});
}

}  // namespace klemvora
