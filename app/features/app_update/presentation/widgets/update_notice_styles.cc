/*
 * Composes the notices' CSS from a color scheme and registers the composing function with the
 * theme, not a finished text, so the rules can be built again for another scheme.
 */
#include "features/app_update/presentation/widgets/update_notice_styles.h"

#include <string>

#include "core/theme/app_theme.h"

namespace klemvora {
namespace {

// The general label color of the box also matches the labels inside its buttons; the two button
// selectors are more specific and win there. In the same way the error rule, which needs two
// classes, overrides the plain status color.
std::string stylesheet(const ColorScheme& s) {
  return ".kv-update-badge { background-color: " + s.primary.css() +
         "; border-radius: 4px; min-width: 8px; min-height: 8px; }\n"
         ".kv-update-box { background-color: " + s.primaryContainer.css() + "; color: " +
         s.onPrimaryContainer.css() + "; border-radius: 12px; padding: 12px; }\n"
         ".kv-update-box label { color: " + s.onPrimaryContainer.css() + "; }\n"
         ".kv-update-box button.kv-text-button label { color: " + s.primary.css() + "; }\n"
         ".kv-update-box button.kv-filled-button label { color: " + s.onPrimary.css() + "; }\n"
         ".kv-update-title { font-weight: 500; font-size: 14px; }\n"
         ".kv-update-body { font-size: 12px; }\n"
         "button.kv-update-compact { padding: 2px 8px; min-height: 28px; }\n"
         ".kv-update-status { font-size: 12px; color: " + s.onSurfaceVariant.css() + "; }\n"
         ".kv-update-status.kv-update-status-error { color: " + s.error.css() + "; }\n"
         ".kv-settings-heading { font-weight: 500; font-size: 14px; color: " + s.primary.css() + "; }\n";
}

}  // namespace

void installUpdateNoticeStyles() { AppTheme::addStylesheetPart(&stylesheet); }

}  // namespace klemvora
