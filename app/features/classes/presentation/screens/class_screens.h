#pragma once

#include "app/routing/app_screens.h"

namespace klemvora {

// Puts the timetable into the application's screen table.
void registerClassScreens(Screens& screens);

}  // namespace klemvora
