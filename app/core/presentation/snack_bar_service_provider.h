#pragma once

#include <memory>

#include "core/presentation/snack_bar_service.h"
#include "platform/providers/providers.h"

namespace klemvora {

// The toast service over the root view that the root navigator key names.
extern const Provider<std::shared_ptr<SnackBarService>> snackBarServiceProvider;

}  // namespace klemvora
