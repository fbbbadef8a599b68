/*
 * Keeps a filter card's student field in step with two sources: the picker, whose choice is shown
 * and reported through onChanged, and a lookup by id, which is shown without a report. Both end in
 * show, which replaces the student and the text together.
 */
#include "features/students/presentation/widgets/filter_student_field.h"

#include <glib.h>

#include <utility>

#include "core/presentation/snack_bar_service_provider.h"
#include "features/students/presentation/controllers/student_controller.h"
#include "features/students/presentation/widgets/select_student.h"
#include "platform/describe_error.h"

namespace klemvora {

FilterStudentField::FilterStudentField(ProviderContainer& container)
    : FilterPickerField("Студент", "Выбрать студента"), container_(container) {
  onOpen = [this] { openPicker(); };
  onClear = [this] {
    show(std::nullopt);
    if (onChanged) onChanged(std::nullopt);
  };
}

FilterStudentField::~FilterStudentField() { life_.reset(); }

void FilterStudentField::show(std::optional<StudentModel> student) {
  // Makes a read still under way find its id gone, so its answer cannot replace this choice.
  lookingUp_.reset();
  student_ = std::move(student);
  setText(student_ ? student_->fullName() : std::string());
}

void FilterStudentField::lookUp(const std::string& id) {
  if (student_ && student_->id == id) return;
  lookingUp_ = id;
  container_.future(studentStreamByIdProvider(id))
      .then([this, alive = life_.token(), id](const Result<std::optional<StudentModel>>& r) {
        // After lookUp("a") and then lookUp("b"), the answer for "a" stops here because lookingUp_
        // holds "b".
        if (!alive || lookingUp_ != id) return;
        lookingUp_.reset();
        if (!r.ok()) {
          g_warning("reading the filter's student failed: %s", describeError(r.error()).c_str());
          container_.read(snackBarServiceProvider)->showError(kFilterReadFailedToast);
          return;
        }
        // A read that finds no student leaves the field as it was.
        if (r.value()) show(*r.value());
      });
}

void FilterStudentField::openPicker() {
  if (picker_.shown()) return;
  SelectStudent::show(picker_, container_, {.selectedStudent = student_, .showBalances = false},
                      [this, alive = life_.token()](const StudentModel& picked) {
                        if (!alive) return;
                        show(picked);
                        if (onChanged) onChanged(picked);
                      });
}

}  // namespace klemvora
