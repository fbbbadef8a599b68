#pragma once

#include "app/routing/app_screens.h"

namespace klemvora {

// Puts the students pages (the list with its detail, the import) into the
// application's screen table.
void registerStudentScreens(Screens& screens);

}  // namespace klemvora
