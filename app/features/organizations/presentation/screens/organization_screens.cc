#include "features/organizations/presentation/screens/organization_screens.h"

#include "features/organizations/presentation/screens/organization_list_screen.h"
#include "features/organizations/presentation/widgets/app_sidebar.h"

namespace klemvora {

void registerOrganizationScreens(Screens& screens) {
  registerOrganizationListScreen(screens);
  registerSidebarScreens(screens);
}

}  // namespace klemvora
