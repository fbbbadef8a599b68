#pragma once

#include "app/routing/app_screens.h"

namespace klemvora {

// The sidebar frame of the organization shell, the dashboard and the
// organization settings page.
void registerSidebarScreens(Screens& screens);

}  // namespace klemvora
