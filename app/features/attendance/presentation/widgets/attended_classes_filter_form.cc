/*
 * Connects the fields of the filter card to the visits filter of one container. A change in a
 * field is written to the filter notifier, which in turn restarts the list. In the other direction
 * the filter is read just once, in the constructor, to fill the fields. A seeded filter holds only
 * ids, so the names are looked up afterwards, and life_ guards the class callbacks that may arrive
 * after the card is gone.
 */
#include "features/attendance/presentation/widgets/attended_classes_filter_form.h"

#include <glib.h>

#include <chrono>
#include <utility>

#include "core/presentation/snack_bar_service_provider.h"
#include "core/utils/date_extensions.h"
#include "features/classes/presentation/controllers/class_detail_provider.h"
#include "platform/describe_error.h"

namespace klemvora {
namespace {

// Turns a calendar day into 00:00 local time, the form that the day-bound helpers take.
dates::LocalTime midnight(std::chrono::year_month_day day) { return dates::LocalTime{std::chrono::local_days{day}}; }

}  // namespace

Glib::ustring classFilterText(const ClassModel& classModel) {
  return classModel.name + " (" + classModel.startAtTimeRu() + " " + classModel.startAtDateRu() + ")";
}

AttendedClassesFilterForm::AttendedClassesFilterForm(ProviderContainer& container)
    : FilterCard(16), container_(container), student_(container) {
  student_.onChanged = [this](const std::optional<StudentModel>& student) {
    filter().setStudentId(student ? std::optional(student->id) : std::nullopt);
  };
  class_.onOpen = [this] { pickClassToFilter(); };
  class_.onClear = [this] {
    chosenClass_.reset();
    filter().setClassId(std::nullopt);
  };
  // The first day counts from its start and the last day to its end, so choosing 3 May in both
  // fields covers that whole day. A cleared day becomes nullopt and lifts its bound.
  from_.onChanged = [this](std::optional<std::chrono::year_month_day> day) {
    from_.show(day);
    filter().setStartAtFrom(day ? std::optional(DateTimeNormalization::atStartOfDay(midnight(*day))) : std::nullopt);
  };
  to_.onChanged = [this](std::optional<std::chrono::year_month_day> day) {
    to_.show(day);
    filter().setStartAtTo(day ? std::optional(DateTimeNormalization::atEndOfDay(midnight(*day))) : std::nullopt);
  };
  addRow(student_);
  addRow(class_);
  addRow(from_.field());
  addRow(to_.field());
  signalReset().connect([this] { resetAll(); });

  // The filter as the card first reads it: the dates' texts, the names of a
  // student or class to read, and the card open when it holds either.
  const AttendedClassesFilterModel initial = container_.read(attendedClassesFilterProvider);
  // The fields are filled here without writing the filter back. Dates alone leave the card closed;
  // only a student or a class opens it.
  if (initial.startAtFrom) from_.show(dayOf(*initial.startAtFrom));
  if (initial.startAtTo) to_.show(dayOf(*initial.startAtTo));
  setOpen(initial.studentId || initial.classId);
  if (initial.studentId) student_.lookUp(*initial.studentId);
  if (initial.classId) preloadClass(*initial.classId);
}

// Reset before the fields are destroyed, so a late class choice or class read finds its token dead
// and touches nothing.
AttendedClassesFilterForm::~AttendedClassesFilterForm() { life_.reset(); }

AttendedClassesFilter& AttendedClassesFilterForm::filter() { return container_.notifier(attendedClassesFilterProvider); }

void AttendedClassesFilterForm::chooseStudent(const StudentModel& student) {
  student_.show(student);
  filter().setStudentId(student.id);
}

// Does nothing until setClassPicker() has supplied a picker. The sheet may answer after this card
// is destroyed, hence the token check before chooseClass().
void AttendedClassesFilterForm::pickClassToFilter() {
  if (!pickClass_) return;
  pickClass_(chosenClass_, [this, alive = life_.token()](const ClassModel& classModel) {
    if (alive) chooseClass(classModel);
  });
}

// The whole class is kept, not just its id, so that the picker can be given the current choice
// when it opens again.
void AttendedClassesFilterForm::chooseClass(const ClassModel& classModel) {
  chosenClass_ = classModel;
  class_.setText(classFilterText(classModel));
  filter().setClassId(classModel.id);
}

// The fields are emptied one by one, but the filter is replaced in a single step, not through four
// setters that would each publish a filter of their own.
void AttendedClassesFilterForm::resetAll() {
  student_.show(std::nullopt);
  chosenClass_.reset();
  class_.setText("");
  from_.show(std::nullopt);
  to_.show(std::nullopt);
  filter().reset();
}

// Fetches only the text to show: the filter already holds the id and is not written here. If the
// read fails, or no such class exists, the field gets no name while the criterion stays in force.
void AttendedClassesFilterForm::preloadClass(const std::string& classId) {
  container_.future(classStreamProvider(classId))
      .then([this, alive = life_.token()](const Result<std::optional<ClassModel>>& r) {
        if (!alive) return;
        if (!r.ok()) {
          g_warning("reading the filter's class failed: %s", describeError(r.error()).c_str());
          container_.read(snackBarServiceProvider)->showError(kVisitsFilterFailedToast);
          return;
        }
        // A class chosen meanwhile stays.
        if (!r.value() || chosenClass_) return;
        // Stored as well as shown, so that the picker receives the seeded class as the current
        // choice.
        chosenClass_ = *r.value();
        class_.setText(classFilterText(*r.value()));
      });
}

}  // namespace klemvora
