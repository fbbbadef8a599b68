/*
 * Binds the partner settings route to a factory, so that a new PartnerSettingsScreen, wrapped as a
 * PageView, is built each time the factory is called.
 */
#include "features/partner_settings/presentation/screens/partner_settings_screens.h"

#include "app/routing/app_router.h"
#include "features/partner_settings/presentation/screens/partner_settings_screen.h"

namespace klemvora {

void registerPartnerSettingsScreens(Screens& screens) {
  screens.pages[routes::kPartnerSettings] = [](const Page&, ScreenContext context) -> std::unique_ptr<PageView> {
    return std::make_unique<WidgetPageView>(std::make_unique<PartnerSettingsScreen>(context));
  };
}

}  // namespace klemvora
