#pragma once

#include "app/routing/app_screens.h"

namespace klemvora {

// Puts the partner program's settings page into the application's screen table.
void registerPartnerSettingsScreens(Screens& screens);

}  // namespace klemvora
