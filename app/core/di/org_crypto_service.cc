/*
 * Draws a fresh seed on each call and keeps no copy.
 */
#include "core/di/org_crypto_service.h"

#include "platform/crypto_random.h"

namespace klemvora {

std::vector<std::uint8_t> OrgCryptoService::generateOrgSeed() const { return secureRandomBytes(32); }

}  // namespace klemvora
