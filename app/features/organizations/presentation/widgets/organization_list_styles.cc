#include "features/organizations/presentation/widgets/organization_list_styles.h"

#include <gtkmm.h>

#include <string>

#include "core/theme/app_theme.h"

namespace klemvora {
namespace {

std::string stylesheet(const ColorScheme& s) {
  const std::string error = s.error.css();
  return
      // The floating button keeps the filled button's colours; only its
      // shape and the turn of its icon are its own.
      "button.kv-org-fab { border-radius: 16px; min-width: 56px; min-height: 56px; padding: 0;"
      " transition: border-radius 100ms ease-out; }\n"
      "button.kv-org-fab image { -gtk-icon-transform: rotate(0deg);"
      " transition: -gtk-icon-transform 100ms ease-out; }\n"
      "button.kv-org-fab.kv-org-fab-open { border-radius: 28px; }\n"
      "button.kv-org-fab.kv-org-fab-open image { -gtk-icon-transform: rotate(45deg); }\n"
      "button.kv-org-menu-button { min-height: 56px; padding: 0 24px 0 16px; border-radius: 16px; }\n"
      ".kv-org-danger, popover.kv-menu button.kv-menu-item.kv-org-danger,"
      " button.kv-text-button.kv-org-danger { color: " + error + "; }\n";
}

}  // namespace

void installOrganizationListStyles() {
  AppTheme::addStylesheetPart(&stylesheet);
}

}  // namespace klemvora
