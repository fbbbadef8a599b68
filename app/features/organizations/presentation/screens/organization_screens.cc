#include "features/organizations/presentation/screens/organization_screens.h"

namespace klemvora {

void registerOrganizationScreens(Screens& screens) {
  (void)screens;
}

}  // namespace klemvora
