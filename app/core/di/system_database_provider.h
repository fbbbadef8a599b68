#pragma once

#include <memory>

#include "core/di/shared_preferences_provider.h"
#include "platform/providers/providers.h"

namespace klemvora {

class SystemDatabase;

// The system database of the run. Start-up overrides it with the database it
// opened (overrideValue); read without that override, it raises
// UnimplementedError.
extern const Provider<std::shared_ptr<SystemDatabase>> systemDatabaseProvider;

}  // namespace klemvora
