#pragma once

namespace klemvora {

// Style classes of the organization list and its dialogs that the shared
// stylesheet has no rule for:
//   .kv-org-fab (+ .kv-org-fab-open)   the floating add button: its shape and
//                                      the turn of its "+" when the menu is open
//   .kv-org-menu-button                a filled button of the add menu, 56 high
//   .kv-org-danger                     text (and icon) in the theme's error colour
// The colours follow the theme in effect and change with it. Idempotent.
void installOrganizationListStyles();

}  // namespace klemvora
