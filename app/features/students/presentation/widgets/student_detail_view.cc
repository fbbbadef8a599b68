/*
 * Fills the card of one student: the constructor subscribes to the student's record, and
 * showRecord() turns a record into a title, rows, phones, actions and links. A deleted student
 * gets a banner and loses the phones and the edit and delete actions, while the links stay. Taps
 * that lead elsewhere hand the navigation to later() instead of doing it inside the tap, because
 * it can take this card off the screen. Editing and deleting both work on a copy of the student
 * taken when the card was filled.
 */
#include "features/students/presentation/widgets/student_detail_view.h"

#include <memory>
#include <utility>
#include <vector>

#include "app/routing/app_router.h"
#include "core/presentation/widget_later.h"
#include "core/presentation/widgets/inline_banner.h"
#include "core/utils/date_extensions.h"
#include "features/students/data/student_repository.h"
#include "features/students/domain/student_texts.h"
#include "features/students/presentation/controllers/student_controller.h"
#include "features/students/presentation/widgets/student_form_dialog.h"
#include "features/students/presentation/widgets/student_phones_section.h"

namespace klemvora {
namespace {

constexpr int kArrowSize = 20;

}  // namespace

StudentDetailView::StudentDetailView(ScreenContext context, std::string studentId, ListDetailContext list)
    : RecordDetailView(context.container, std::move(studentId), std::move(list),
                       {.name = "Карточка студента",
                        .failedText = "Ошибка базы данных",
                        .notFoundText = "Студент не найден или был удален"}),
      context_(context) {
  // The provider is keyed by the student's id. StudentFormDialog invalidates the same key after an
  // update, so the card follows an edit saved there.
  watch(studentStreamByIdProvider(recordId()));
}

void StudentDetailView::showRecord(const StudentModel& student) {
  setTitle(student.fullName());
  if (student.isDeleted) {
    content().pack_start(*Gtk::make_managed<InlineBanner>(student_texts::deletedBanner(student.gender),
                                                          InlineBannerColor::error),
                         false, false);
  }

  // A missing optional value gets a placeholder text instead of an empty cell. The last member of
  // a row is given just for the money balance: -500 makes it true, while 0 and an absent balance,
  // counted as 0, make it false.
  std::vector<RecordRow> rows = {
      {"UUID", student.id},
      {"Фамилия", student.lastName.value_or("Не указана")},
      {"Имя", student.firstName},
      {"Отчество", student.middleName.value_or("Не указано")},
      {"Пол", Glib::ustring(std::string(student.gender.label()))},
      {"Дата рождения", student.birthday ? DateTimeFormatter::rusDateOnly(*student.birthday) : std::string("Не указана")},
      {"На личном счете", student_texts::moneyBalance(student.moneyBalance),
       [this] { goTo("student-money-transactions"); }, student.moneyBalance.value_or(0) < 0},
      {"На бонусном счете", student_texts::bonusBalance(student.bonusBalance),
       [this] { goTo("student-bonus-transactions"); }},
  };
  if (student.referrer) {
    rows.push_back({student_texts::referrerTitle(student.referrer->gender), student.referrer->fullName(),
                    [this, id = student.referrer->id] {
                      // Without an open callback the tap does nothing. The callback and the id are
                      // copied into the deferred call, so it needs neither this row nor list()
                      // when it runs.
                      if (list().open) later(*this, [open = list().open, id] { open(id); });
                    }});
  }
  rows.push_back({student_texts::addedTitle(student.gender),
                  DateTimeFormatter::rusDateTime(dates::Instant(student.createdAt))});
  content().pack_start(rowGroup(rows, kArrowSize), false, false);

  // For a deleted student phones_ is not assigned here, so callers of phones() must be ready for
  // null.
  if (!student.isDeleted) {
    phones_ = Gtk::make_managed<StudentPhonesSection>(context_, student, dialog());
    content().pack_start(*phones_, false, false);
    auto* divider = Gtk::make_managed<Gtk::Box>();
    divider->get_style_context()->add_class("kv-divider");
    content().pack_start(*divider, false, false, 4);
    content().pack_start(actionRow({&deleteAction([this, student] { confirmDelete(student); }),
                                    &editAction([this, student] { StudentFormDialog::show(dialog(), context_, student); })}),
                         false, false);
  }

  content().pack_start(heading("Ссылки"), false, false, 8);
  content().pack_start(rowGroup({{student_texts::ticketsLink(student.gender), "", [this] { goTo("tickets"); }},
                                 {"Посещенные занятия", "", [this] { goTo("attendance"); }}},
                                kArrowSize),
                       false, false);
}

// The id is percent-encoded so that it stays one query value: an id "a&b" gives "?studentId=a%26b"
// and does not start a second parameter. The whole location is built before the deferral, and the
// deferred call holds just the router and that string.
void StudentDetailView::goTo(const std::string& page) {
  const std::string orgId = context_.container.read(currentOrgIdProvider);
  const std::string location = organizationLocation(orgId, page) + "?studentId=" + percentEncode(studentId());
  // A go, not a push: the linked page replaces the students pages, this one included.
  later(*this, [&router = context_.router, location] { router.go(location); });
}

void StudentDetailView::confirmDelete(const StudentModel& student) {
  const std::shared_ptr<StudentRepository> repository = container().read(studentRepositoryProvider);
  // The removal captures the repository's shared pointer and the id by value, so it does not
  // depend on this card or on the student passed in.
  RecordDetailFrame::confirmDelete({.title = student_texts::deleteTitle(student.gender),
                                    .text = student_texts::deleteText(student.gender, student.fullName()),
                                    .remove =
                                        [repository, id = student.id] {
                                          // False tells the frame that nothing was deleted, which
                                          // is a failure like any other.
                                          if (!repository) return false;
                                          repository->softDelete(id);
                                          return true;
                                        },
                                    .deletedToast = student_texts::deletedToast(student.gender),
                                    .failedToast = student_texts::deleteFailedToast(student.gender),
                                    // Either way the list loads again and the selection clears.
                                    .reloadOnFailure = true});
}

}  // namespace klemvora
