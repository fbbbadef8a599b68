#pragma once

#include <optional>
#include <string>

#include "features/classes/domain/class_model.h"
#include "platform/providers/providers.h"

namespace klemvora {

// One class by id, deleted or not, following every change of the timetable;
// none for an id no row has. A member, once made, stays for as long as the
// organization's scope (so a detail view opened again shows at once), and
// starts again on the new repository when another organization is opened.
// While no organization is open it holds the repository provider's error.
extern const StreamProviderFamily<std::optional<ClassModel>, std::string> classStreamProvider;

}  // namespace klemvora
