#pragma once

#include <memory>

#include "core/di/org_crypto_service.h"
#include "platform/providers/providers.h"

namespace klemvora {

// One stateless service for the whole run.
extern const Provider<std::shared_ptr<const OrgCryptoService>> orgCryptoServiceProvider;

}  // namespace klemvora
