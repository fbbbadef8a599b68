#pragma once

#include <gtkmm.h>

#include <string>

#include "core/theme/palette.h"

namespace klemvora {

// The application's two themes, grown from one seed colour, and the one
// stylesheet that carries the active one to every widget.
//
// Widgets take their colours only through the style classes below, so a
// change of brightness recolours everything already on screen:
//   .kv-root                  the root view: surface background, on-surface text
//   .kv-card                  a filled card
//   .kv-filled-button         primary action; .kv-tonal a secondary one;
//   .kv-text-button, .kv-icon-button   quiet buttons
//   .kv-tile (+ -first, -last, -selected, -two-line, -tappable, -focused)
//   .kv-banner-primary/-secondary/-tertiary/-error
//   .kv-toast (+ -success, -error, -default)
//   .kv-scrim, .kv-dialog, .kv-sheet   the dialog layer of the root view
//   .kv-menu (a popover) with .kv-menu-item buttons
//   .kv-divider, .kv-placeholder
//   .kv-dialog-title, .kv-field-label, .kv-field-counter, .kv-field-error,
//   .kv-field-invalid, .kv-danger      the forms of dialogs and sheets
class AppTheme {
 public:
  AppTheme() = delete;

  // A new scheme on every call.
  [[nodiscard]] static ColorScheme light();
  [[nodiscard]] static ColorScheme dark();
  [[nodiscard]] static ColorScheme scheme(Brightness brightness);

  [[nodiscard]] static std::string stylesheet(const ColorScheme& scheme);

  // Makes `brightness` the theme of every window on `screen`: reloads the one
  // application stylesheet and tells GTK's own widgets to use their dark or
  // light variant. Also installs the pointing-hand cursor rule.
  static void apply(Brightness brightness,
                    const Glib::RefPtr<Gdk::Screen>& screen = Gdk::Screen::get_default());

  // The brightness last applied (light before the first call).
  [[nodiscard]] static Brightness current();

  // A feature's own rules in the theme's colours. They are appended to the
  // one application stylesheet, after the shared rules (so they win at equal
  // specificity), and follow every change of brightness with it. Adding the
  // same part twice adds it once. A part added after the first apply() takes
  // effect before the next frame, together with the others added meanwhile.
  using StylesheetPart = std::string (*)(const ColorScheme& scheme);
  static void addStylesheetPart(StylesheetPart part);

  // Buttons, menu items and widgets carrying the style class
  // kClickableClass show the pointing hand while the pointer is over them,
  // whatever their state; every other control keeps GTK's cursor. Idempotent.
  static void installPointingHandCursor();
  static constexpr const char* kClickableClass = "kv-clickable";

  [[nodiscard]] static Glib::RefPtr<Gdk::Cursor> pointingHandCursor(
      const Glib::RefPtr<Gdk::Display>& display);
};

}  // namespace klemvora
