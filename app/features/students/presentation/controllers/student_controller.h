#pragma once

// The student chosen on the students pages, and the watched single student.

#include <optional>
#include <string>

#include "core/presentation/controllers/selected_record_id.h"
#include "features/students/domain/student_model.h"
#include "platform/providers/providers.h"

namespace klemvora {

// The id of the student whose detail is shown; none at first.
using SelectedStudentId = SelectedRecordId;

// Dropped when the students pages close.
extern const NotifierProvider<SelectedStudentId> selectedStudentIdProvider;

// The student of an id with referrer, balances and live phones, deleted or
// not, kept up to date; none when no student has the id, and a single none
// while no organization's database is loaded. A writer invalidates the
// member of the student it changed.
extern const StreamProviderFamily<std::optional<StudentModel>, std::string> studentStreamByIdProvider;

}  // namespace klemvora
