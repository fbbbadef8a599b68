/*
 * Building sets the flag to false, so a rebuilt notifier forgets earlier toggles; toggling inverts
 * the current state and stores it.
 */
#include "features/organizations/presentation/controllers/organization_menu_controller.h"

namespace klemvora {

bool MenuCollapsed::build(Ref&) { return false; }

bool MenuCollapsed::toggle() {
  const bool collapsed = !state();
  setState(collapsed);
  return collapsed;
}

const NotifierProvider<MenuCollapsed> menuCollapsedProvider{"menuCollapsedProvider"};

}  // namespace klemvora
