#pragma once

#include "core/presentation/controllers/paged_list.h"
#include "features/students/domain/student_filter.h"
#include "features/students/domain/student_model.h"

namespace klemvora {

// The students list: the rows loaded so far (`items`), their filter and the
// loading flags.
using StudentsState = PagedListState<StudentModel, StudentFilter>;

}  // namespace klemvora
