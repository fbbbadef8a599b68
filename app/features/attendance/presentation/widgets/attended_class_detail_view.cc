/*
 * Shows one visit as a group of labelled rows and offers its removal. The constructor watches the
 * record's stream, and the base class hands the visit to showRecord(), which fills the title and
 * content. The ticket and student rows lead to other pages through goTo(). Removal is confirmed
 * first and then carried out by the list controller of this view's container, so the list beside
 * the detail reloads.
 */
#include "features/attendance/presentation/widgets/attended_class_detail_view.h"

#include <utility>
#include <vector>

#include "app/routing/app_router.h"
#include "core/presentation/widget_later.h"
#include "core/presentation/widgets/inline_banner.h"
#include "features/attendance/presentation/controllers/attended_classes_controller.h"
#include "features/students/domain/student_gender.h"
#include "platform/router/location.h"

namespace klemvora {

AttendedClassDetailView::AttendedClassDetailView(ScreenContext context, std::string visitId, ListDetailContext list)
    : RecordDetailView(context.container, std::move(visitId), std::move(list),
                       {.name = "Посещение занятия",
                        .failedText = "Ошибка загрузки",
                        .notFoundText = "Занятие не найдено",
                        .notFoundTitled = true}),
      context_(context) {
  // recordId() is the id given to the base class above, so the watch can start only once the base
  // has been constructed.
  watch(attendedClassStreamProvider(recordId()));
}

// A visit already marked deleted can still be shown: it gets the banner and its rows but no delete
// button.
void AttendedClassDetailView::showRecord(const AttendedClassModel& visit) {
  setTitle(visit.className);
  if (visit.isDeleted) {
    content().pack_start(*Gtk::make_managed<InlineBanner>("Занятие удалено.", InlineBannerColor::error), false, false);
  }
  const std::string orgId = context_.container.read(currentOrgIdProvider);
  // The locations are built now and captured by value, since the visit reference may be gone by
  // the time a row is clicked. Encoding keeps an id within its query parameter: "a&b" becomes
  // "a%26b" and does not start a second one.
  std::vector<RecordRow> rows = {
      {"UUID посещения", visit.id},
      {"Занятие", visit.className},
      {"Начало занятия", visit.classStartAtRu()},
      {"Абонемент", visit.ticketName,
       [this, location = organizationLocation(orgId, "tickets") + "?ticketId=" + percentEncode(visit.ticketId)] {
         goTo(location);
       }},
  };
  // A visit without a student simply lacks this row, so neither the name nor the link is read from
  // an empty value.
  if (visit.student) {
    rows.push_back({visit.student->gender == StudentGender::female ? "Студентка" : "Студент",
                    visit.student->fullName(),
                    [this, location = organizationLocation(orgId, "students") + "?studentId=" +
                                      percentEncode(visit.student->id)] { goTo(location); }});
  }
  rows.push_back({"Отмечено", visit.createdAtRu()});
  content().pack_start(rowGroup(rows), false, false);

  if (!visit.isDeleted) {
    // Both lambdas hold their own copy of the visit, because confirmation comes well after
    // showRecord() has returned. The controller is looked up only at the moment of removal, and
    // the bool from softDelete() reports whether it succeeded.
    Gtk::Button& remove = deleteAction([this, visit] {
      confirmDelete({.title = "Удалить посещение занятия?",
                     .text = visit.className,
                     .remove = [&container = context_.container, visit] {
                       return container.notifier(attendedClassesControllerProvider).softDelete(visit);
                     },
                     .deletedToast = kVisitDeletedToast,
                     .failedToast = kVisitDeleteFailedToast});
    });
    remove.set_halign(Gtk::ALIGN_END);
    content().pack_start(remove, false, false);
  }
}

// The call is deferred so that the row's click handler can finish before navigation takes this
// view down. The lambda holds the router and a copy of the location, not this view.
void AttendedClassDetailView::goTo(const std::string& location) {
  // A go, not a push: the linked page replaces the visits pages, this one included.
  later(*this, [&router = context_.router, location] { router.go(location); });
}

}  // namespace klemvora
