#pragma once

#include "core/presentation/controllers/paged_list.h"
#include "features/classes/domain/class_model.h"
#include "features/classes/domain/classes_filter_model.h"

namespace klemvora {

// The timetable list: the classes loaded so far (`items`), in start order,
// the day bounds they were loaded with and the loading flags.
using ClassesState = PagedListState<ClassModel, ClassesFilterModel>;

}  // namespace klemvora
