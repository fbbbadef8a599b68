#pragma once

#include "app/routing/app_screens.h"

namespace klemvora {

// The organization list ("/").
void registerOrganizationListScreen(Screens& screens);

}  // namespace klemvora
