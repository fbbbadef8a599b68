#pragma once

#include "app/routing/app_screens.h"

namespace klemvora {

// Puts both ledger pages into the application's screen table.
void registerLedgerScreens(Screens& screens);

}  // namespace klemvora
