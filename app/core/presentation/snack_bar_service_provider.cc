/*
 * Builds the toast service from the overlay found through the root navigator key.
 */
#include "core/presentation/snack_bar_service_provider.h"

#include "app/routing/app_router.h"

namespace klemvora {

const Provider<std::shared_ptr<SnackBarService>> snackBarServiceProvider{
    "snackBarServiceProvider", [](Ref& ref) {
      const auto key = ref.watch(rootNavigatorKeyProvider);
      // A default handle never locks, so a service made without an overlay drops its messages.
      return std::make_shared<SnackBarService>(key->overlay != nullptr ? key->overlay->handle()
                                                                       : AppOverlayHost::Handle());
    }};

}  // namespace klemvora
