/*
 * Supplies the seed service as a pointer to const, which is enough because generateOrgSeed() is
 * const.
 */
#include "core/di/org_crypto_service_provider.h"

namespace klemvora {

const Provider<std::shared_ptr<const OrgCryptoService>> orgCryptoServiceProvider{
    "orgCryptoServiceProvider", [](Ref&) { return std::make_shared<const OrgCryptoService>(); },
    {.keepAlive = true}};

}  // namespace klemvora
