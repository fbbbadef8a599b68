#include "features/organizations/presentation/screens/organization_list_screen.h"

namespace klemvora {

void registerOrganizationListScreen(Screens& screens) {
  (void)screens;
}

}  // namespace klemvora
