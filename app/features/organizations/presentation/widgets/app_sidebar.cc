#include "features/organizations/presentation/widgets/app_sidebar.h"

namespace klemvora {

void registerSidebarScreens(Screens& screens) {
  (void)screens;
}

}  // namespace klemvora
