#pragma once

#include "app/routing/app_screens.h"

namespace klemvora {

// The tickets page of an organization.
void registerTicketScreens(Screens& screens);

}  // namespace klemvora
