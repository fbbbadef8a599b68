#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "core/presentation/dialog_layer.h"
#include "core/presentation/widgets/filter_card.h"
#include "features/students/domain/student_model.h"
#include "platform/lifeline.h"
#include "platform/providers/container.h"

namespace klemvora {

// The toast of a filter card whose student or class could not be read.
inline constexpr const char* kFilterReadFailedToast = "Не удалось отфильтровать данные";

// "Студент" of a filter card: a tap opens the student picker as a sheet,
// with the student shown preselected and no balances. It only shows the
// choice; `onChanged` hears the user pick or clear one, and writes it to
// the list's filter.
class FilterStudentField : public FilterPickerField {
 public:
  explicit FilterStudentField(ProviderContainer& container);
  ~FilterStudentField() override;

  [[nodiscard]] const std::optional<StudentModel>& student() const { return student_; }
  // Shows `student` (none: empty). Reports nothing.
  void show(std::optional<StudentModel> student);
  // Shows the student of `id` once read, unless another choice is shown by
  // then; a failed read says kFilterReadFailedToast.
  void lookUp(const std::string& id);
  // What a tap does.
  void openPicker();

  // A student picked, or none when cleared.
  std::function<void(const std::optional<StudentModel>&)> onChanged{};

  // The picker, while shown.
  [[nodiscard]] DialogHandle& picker() { return picker_; }

 private:
  ProviderContainer& container_;
  std::optional<StudentModel> student_;
  // The id being read; any other choice drops it.
  std::optional<std::string> lookingUp_;
  DialogHandle picker_;
  Lifeline life_;
};

}  // namespace klemvora
