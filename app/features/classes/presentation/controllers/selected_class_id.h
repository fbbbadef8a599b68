#pragma once

#include "core/presentation/controllers/selected_record_id.h"

namespace klemvora {

// The class shown beside the timetable on a wide window; within the
// organization's scope.
extern const NotifierProvider<SelectedRecordId> selectedClassIdProvider;

}  // namespace klemvora
