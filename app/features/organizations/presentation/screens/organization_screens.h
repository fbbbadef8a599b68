#pragma once

#include "app/routing/app_screens.h"

namespace klemvora {

// Puts the organization screens (the list, the sidebar frame, the dashboard,
// the organization settings) into the application's screen table.
void registerOrganizationScreens(Screens& screens);

}  // namespace klemvora
