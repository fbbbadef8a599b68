#pragma once

#include "app/routing/app_screens.h"

namespace klemvora {

// Puts the templates page (the list with its detail) into the application's
// screen table.
void registerTicketTemplateScreens(Screens& screens);

}  // namespace klemvora
