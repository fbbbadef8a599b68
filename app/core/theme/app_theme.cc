#include "core/theme/app_theme.h"

#include <algorithm>
#include <vector>

#include <sstream>

namespace klemvora {
namespace {

Brightness g_current = Brightness::light;

// Whether the pointer over `widget` turns into the pointing hand. Check and
// radio buttons are GtkButtons too, but they are controls, not buttons.
bool wantsPointingHand(GtkWidget* widget) {
  if (GTK_IS_BUTTON(widget)) return !GTK_IS_CHECK_BUTTON(widget);
  if (GTK_IS_MENU_ITEM(widget)) return true;
  return gtk_style_context_has_class(gtk_widget_get_style_context(widget), AppTheme::kClickableClass);
}

constexpr const char* kHandWindowKey = "kv-pointing-hand-window";

void setHand(GtkWidget* widget, bool on) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window == nullptr) return;
  if (on) {
    auto cursor = AppTheme::pointingHandCursor(Glib::wrap(gdk_window_get_display(window), true));
    gdk_window_set_cursor(window, cursor ? cursor->gobj() : nullptr);
    g_object_set_data(G_OBJECT(widget), kHandWindowKey, window);
  } else if (g_object_get_data(G_OBJECT(widget), kHandWindowKey) == window) {
    // A widget without a window of its own shares its parent's: give that
    // window back its default cursor, which the parent never changed.
    gdk_window_set_cursor(window, nullptr);
    g_object_set_data(G_OBJECT(widget), kHandWindowKey, nullptr);
  }
}

gboolean onCrossing(GSignalInvocationHint*, guint n_params, const GValue* params, gpointer entering) {
  if (n_params < 2) return TRUE;
  auto* widget = GTK_WIDGET(g_value_get_object(&params[0]));
  if (widget == nullptr || !wantsPointingHand(widget)) return TRUE;
  const auto* event = static_cast<const GdkEvent*>(g_value_get_boxed(&params[1]));
  // Moving into a child window of the widget's own is no leaving.
  if (!entering && event != nullptr && event->crossing.detail == GDK_NOTIFY_INFERIOR) return TRUE;
  setHand(widget, entering != nullptr);
  return TRUE;  // keep the hook
}

// A button that disappears under the pointer (a toast's close icon) gets no
// leave event of its own; without this its parent would keep the hand.
gboolean onUnmap(GSignalInvocationHint*, guint n_params, const GValue* params, gpointer) {
  if (n_params < 1) return TRUE;
  auto* widget = GTK_WIDGET(g_value_get_object(&params[0]));
  if (widget != nullptr && g_object_get_data(G_OBJECT(widget), kHandWindowKey) != nullptr) {
    setHand(widget, false);
  }
  return TRUE;
}

class Css {
 public:
  Css& rule(const std::string& selector, const std::string& body) {
    out_ << selector << " {" << body << "}\n";
    return *this;
  }
  [[nodiscard]] std::string str() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

std::string bg(Rgb c) { return " background-color: " + c.css() + ";"; }
std::string fg(Rgb c) { return " color: " + c.css() + ";"; }
std::string mix(Rgb base, Rgb over, double amount) {
  std::ostringstream s;
  s << "mix(" << base.css() << ", " << over.css() << ", " << amount << ")";
  return s.str();
}

}  // namespace

ColorScheme AppTheme::light() { return colorSchemeFromSeed(kAppSeedColor, Brightness::light); }
ColorScheme AppTheme::dark() { return colorSchemeFromSeed(kAppSeedColor, Brightness::dark); }
ColorScheme AppTheme::scheme(Brightness brightness) {
  return brightness == Brightness::dark ? dark() : light();
}

std::string AppTheme::stylesheet(const ColorScheme& s) {
  // Buttons drop GTK's gradients and borders so the flat colours show.
  const std::string flat = " background-image: none; border: none; box-shadow: none; text-shadow: none;";
  Css css;
  css.rule(".kv-root", bg(s.surface) + fg(s.onSurface))
      .rule(".kv-card", bg(s.surfaceContainerLow) + fg(s.onSurface) + " border-radius: 12px; padding: 16px;")
      .rule("button.kv-filled-button",
            bg(s.primary) + fg(s.onPrimary) + flat + " border-radius: 20px; padding: 6px 20px;")
      .rule("button.kv-filled-button:hover", " background-color: " + mix(s.primary, s.onPrimary, 0.08) + ";")
      .rule("button.kv-filled-button:active", " background-color: " + mix(s.primary, s.onPrimary, 0.12) + ";")
      .rule("button.kv-tonal",
            bg(s.secondaryContainer) + fg(s.onSecondaryContainer) + flat +
                " border-radius: 20px; padding: 6px 20px;")
      .rule("button.kv-tonal:hover",
            " background-color: " + mix(s.secondaryContainer, s.onSecondaryContainer, 0.08) + ";")
      .rule("button.kv-text-button", " background-color: transparent;" + fg(s.primary) + flat +
                                         " border-radius: 20px; padding: 6px 12px;")
      .rule("button.kv-icon-button", " background-color: transparent;" + fg(s.onSurfaceVariant) + flat +
                                         " border-radius: 20px; padding: 6px; min-width: 24px; min-height: 24px;")
      .rule("button.kv-text-button:hover, button.kv-icon-button:hover",
            " background-color: alpha(" + s.onSurface.css() + ", 0.08);")
      .rule("button:disabled.kv-filled-button, button:disabled.kv-tonal",
            " background-color: alpha(" + s.onSurface.css() + ", 0.12); color: alpha(" + s.onSurface.css() +
                ", 0.38);")
      .rule("button:focus.kv-filled-button, button:focus.kv-tonal, button:focus.kv-text-button, "
            "button:focus.kv-icon-button",
            " outline: 2px solid " + s.primary.css() + "; outline-offset: 1px;")
      // List tiles: a group reads as one rounded block with slightly rounded
      // joints; a selected tile is fully rounded. The fill alone is almost
      // the page's colour (about 1.05:1 in the light theme), so an outline
      // in the scheme's outline-variant role draws each tile's edge.
      // GTK's min-height excludes the padding and the border: 40 + 2 * 7 +
      // 2 * 1 makes the row 56 tall, the 16 of inner space counting the line.
      .rule(".kv-tile", bg(s.surfaceContainerLow) + fg(s.onSurface) + " border: 1px solid " +
                            s.outlineVariant.css() + "; border-radius: 4px; min-height: 40px; padding: 7px 15px;")
      .rule(".kv-tile.kv-tile-first", " border-top-left-radius: 16px; border-top-right-radius: 16px;")
      .rule(".kv-tile.kv-tile-last", " border-bottom-left-radius: 16px; border-bottom-right-radius: 16px;")
      .rule(".kv-tile.kv-tile-two-line", " min-height: 56px;")
      .rule(".kv-tile.kv-tile-tappable:hover",
            " background-image: linear-gradient(alpha(" + s.onSurface.css() + ", 0.08), alpha(" +
                s.onSurface.css() + ", 0.08));")
      .rule(".kv-tile.kv-tile-focused", " box-shadow: inset 0 0 0 2px " + s.primary.css() + ";")
      .rule(".kv-tile.kv-tile-selected", bg(s.primaryContainer) + fg(s.onPrimaryContainer) +
                                             " border-color: " + s.primaryContainer.css() + "; border-radius: 16px;")
      .rule(".kv-tile .kv-tile-subtitle", fg(s.onSurfaceVariant))
      .rule(".kv-tile.kv-tile-selected .kv-tile-subtitle", fg(s.onPrimaryContainer))
      .rule(".kv-tile .kv-tile-title", " font-size: 1.07em;")
      // Spinners draw GTK's own spinner rather than the icon theme's, which
      // exists only as SVG: the first page would otherwise load an SVG
      // renderer with its XML and Unicode libraries on the main thread
      // before its first frame, for a spinner shown a moment.
      .rule("spinner", " -gtk-icon-source: builtin;")
      // Banners.
      .rule(".kv-banner", " border-radius: 12px; padding: 16px;")
      .rule(".kv-banner-primary", bg(s.primaryContainer) + fg(s.onPrimaryContainer))
      .rule(".kv-banner-secondary", bg(s.secondaryContainer) + fg(s.onSecondaryContainer))
      .rule(".kv-banner-tertiary", bg(s.tertiaryContainer) + fg(s.onTertiaryContainer))
      .rule(".kv-banner-error", bg(s.errorContainer) + fg(s.onErrorContainer))
      // Toasts: a neutral black box unless a kind gives the colours.
      .rule(".kv-toast",
            " background-color: rgba(0, 0, 0, 0.87); color: #ffffff; border-radius: 12px;"
            " padding: 14px 16px; box-shadow: 0 4px 10px rgba(0, 0, 0, 0.26);")
      .rule(".kv-toast .kv-toast-close", " color: rgba(255, 255, 255, 0.7);" + flat +
                                             " background-color: transparent; padding: 0; min-width: 20px;"
                                             " min-height: 20px; border-radius: 10px;")
      .rule(".kv-toast-success", bg(s.primary) + fg(s.onPrimary))
      .rule(".kv-toast-success .kv-toast-close", fg(s.onPrimary))
      .rule(".kv-toast-error", bg(s.error) + fg(s.onError))
      .rule(".kv-toast-error .kv-toast-close", fg(s.onError))
      .rule(".kv-toast-default", bg(s.inverseSurface) + fg(s.onInverseSurface))
      .rule(".kv-toast-default .kv-toast-close", fg(s.onInverseSurface))
      // The dialog layer.
      .rule(".kv-scrim", " background-color: alpha(" + s.scrim.css() + ", 0.32);")
      .rule(".kv-dialog", bg(s.surfaceContainerHigh) + fg(s.onSurface) + " border-radius: 28px; padding: 24px;")
      .rule(".kv-sheet", bg(s.surfaceContainerLow) + fg(s.onSurface) +
                             " border-radius: 28px 28px 0 0; padding: 16px 24px 24px 24px;")
      // Menus: a popover in the scheme's colours with rounded corners and a
      // highlight of the text colour over the surface (GTK's own would be
      // square, in its selection blue), shown at once as a menu's is. A
      // popover belongs to the window, not to the root view, so these rules
      // do not depend on .kv-root.
      .rule("popover.kv-menu", bg(s.surfaceContainer) + fg(s.onSurface) +
                                   " border: none; border-radius: 12px; padding: 8px 0;"
                                   " box-shadow: 0 2px 6px alpha(" + s.shadow.css() + ", 0.3);")
      .rule("popover.kv-menu button.kv-menu-item", " background-color: transparent;" + fg(s.onSurface) + flat +
                                                       " border-radius: 0; min-height: 48px; padding: 0 16px;"
                                                       " transition: none;")
      .rule("popover.kv-menu button.kv-menu-item:hover",
            " background-color: " + mix(s.surfaceContainer, s.onSurface, 0.08) + ";")
      .rule("popover.kv-menu button.kv-menu-item:focus, popover.kv-menu button.kv-menu-item:active",
            " background-color: " + mix(s.surfaceContainer, s.onSurface, 0.12) + "; outline: none;")
      // GTK's own controls in the scheme's colours.
      .rule(".kv-root switch:checked", bg(s.primary) + " border-color: " + s.primary.css() + "; background-image: none;")
      .rule(".kv-root switch:checked slider", bg(s.onPrimary))
      .rule(".kv-root check:checked, .kv-root radio:checked",
            bg(s.primary) + fg(s.onPrimary) + " border-color: " + s.primary.css() + "; background-image: none;")
      // A check-in tick that differs from what is stored: the box in the
      // tertiary colour with a 2-pixel outline of it.
      .rule(".kv-root checkbutton.kv-check-changed check",
            " border-color: " + s.tertiary.css() + "; outline: 2px solid " + s.tertiary.css() +
                "; outline-offset: 1px;")
      .rule(".kv-root checkbutton.kv-check-changed check:checked",
            bg(s.tertiary) + fg(s.onTertiary) + " border-color: " + s.tertiary.css() + ";")
      .rule(".kv-root checkbutton.kv-check-row:disabled label.kv-field-label",
            " color: alpha(" + s.onSurfaceVariant.css() + ", 0.5);")
      .rule(".kv-root selection, .kv-root *:selected", bg(s.primaryContainer) + fg(s.onPrimaryContainer))
      .rule(".kv-root entry:focus", " border-color: " + s.primary.css() + "; box-shadow: inset 0 0 0 1px " +
                                       s.primary.css() + ";")
      .rule(".kv-divider", bg(s.outlineVariant) + " min-width: 1px; min-height: 1px;")
      .rule(".kv-placeholder", fg(s.onSurfaceVariant))
      // A value or a message in the error colour (a failed load, a debt).
      .rule(".kv-error-text, .kv-tile label.kv-error-text", fg(s.error))
      .rule(".kv-primary-text, .kv-tile label.kv-primary-text", fg(s.primary))
      .rule(".kv-strong-text", " font-weight: bold;")
      .rule(".kv-section-heading", fg(s.primary) + " font-weight: 500;")
      .rule(".kv-page-header", bg(s.surface) + fg(s.onSurface) + " padding: 8px 8px 8px 4px;")
      .rule(".kv-page-title", " font-size: 1.35em;")
      // Text fields in the theme's colours: GTK's own theme would keep them
      // light on a dark page.
      .rule(".kv-root entry", bg(s.surfaceContainerHighest) + fg(s.onSurface) +
                                  " caret-color: " + s.primary.css() + "; border-color: " + s.outline.css() +
                                  "; background-image: none;")
      .rule(".kv-root entry:focus", " border-color: " + s.primary.css() + ";")
      .rule(".kv-root entry selection", bg(s.primary) + fg(s.onPrimary))
      // A multi-line field (a description) looks like the one-line ones.
      .rule(".kv-root textview, .kv-root textview text", bg(s.surfaceContainerHighest) + fg(s.onSurface) +
                                                             " caret-color: " + s.primary.css() + ";")
      .rule(".kv-root textview text selection", bg(s.primary) + fg(s.onPrimary))
      // Choices and pickers that stand among text fields look like them.
      .rule(".kv-root combobox button, .kv-root button.kv-field-button",
            bg(s.surfaceContainerHighest) + fg(s.onSurface) + " border-color: " + s.outline.css() +
                "; background-image: none; box-shadow: none; text-shadow: none;")
      .rule(".kv-root combobox button:focus, .kv-root button.kv-field-button:focus",
            " border-color: " + s.primary.css() + "; box-shadow: inset 0 0 0 1px " + s.primary.css() + ";")
      .rule(".kv-root combobox menu, .kv-root combobox window menu", bg(s.surfaceContainer) + fg(s.onSurface))
      // Forms of every dialog and sheet: the title, a field's label, its
      // counter and the message under it, and the field while it is refused.
      .rule(".kv-dialog-title", " font-size: 1.5em;")
      .rule(".kv-field-label, .kv-field-counter", fg(s.onSurfaceVariant))
      .rule(".kv-field-error", fg(s.error) + " font-size: 0.85em;")
      .rule(".kv-root entry.kv-field-invalid, .kv-root entry.kv-field-invalid:focus",
            " border-color: " + s.error.css() + "; box-shadow: inset 0 0 0 1px " + s.error.css() + ";")
      .rule("button.kv-text-button.kv-danger, popover.kv-menu button.kv-menu-item.kv-danger", fg(s.error));
  return css.str();
}

namespace {

std::vector<AppTheme::StylesheetPart>& stylesheetParts() {
  static std::vector<AppTheme::StylesheetPart> parts;
  return parts;
}

// One provider per process, reloaded in place: adding a second one for a
// new brightness would leave the first one's rules competing with it.
Glib::RefPtr<Gtk::CssProvider>& applicationProvider() {
  static Glib::RefPtr<Gtk::CssProvider> provider;
  return provider;
}

// What the provider holds. Loading is parsing the whole text again and
// restyling every widget on the screen, so the same text is not loaded twice.
std::string& loadedStylesheet() {
  static std::string text;
  return text;
}

// A load that parts added since the last one wait for.
sigc::connection& pendingLoad() {
  static sigc::connection connection;
  return connection;
}

void loadApplicationStylesheet(Brightness brightness) {
  pendingLoad().disconnect();
  const ColorScheme colors = AppTheme::scheme(brightness);
  std::string css = AppTheme::stylesheet(colors);
  for (AppTheme::StylesheetPart part : stylesheetParts()) css += part(colors);
  if (css == loadedStylesheet()) return;
  applicationProvider()->load_from_data(css);
  loadedStylesheet() = std::move(css);
}

}  // namespace

void AppTheme::addStylesheetPart(StylesheetPart part) {
  auto& parts = stylesheetParts();
  if (std::find(parts.begin(), parts.end(), part) != parts.end()) return;
  parts.push_back(part);
  // The pages built in one go add their parts together, and they take effect
  // in one load before the next frame is styled and laid out (which GTK does
  // at a lower priority than this).
  if (applicationProvider() && !pendingLoad().connected()) {
    pendingLoad() = Glib::signal_idle().connect(
        [] {
          loadApplicationStylesheet(g_current);
          return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
  }
}

void AppTheme::apply(Brightness brightness, const Glib::RefPtr<Gdk::Screen>& screen) {
  if (!screen) return;
  auto& provider = applicationProvider();
  static Glib::RefPtr<Gdk::Screen> providerScreen;
  if (!provider) provider = Gtk::CssProvider::create();
  if (providerScreen != screen) {
    if (providerScreen) Gtk::StyleContext::remove_provider_for_screen(providerScreen, provider);
    Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    providerScreen = screen;
  }
  loadApplicationStylesheet(brightness);
  if (auto settings = Gtk::Settings::get_for_screen(screen)) {
    // Every write notifies, even of the same value, and GTK answers each
    // notification by parsing its whole theme again (tens of milliseconds).
    const bool dark = brightness == Brightness::dark;
    if (settings->property_gtk_application_prefer_dark_theme().get_value() != dark) {
      settings->property_gtk_application_prefer_dark_theme() = dark;
    }
  }
  g_current = brightness;
  installPointingHandCursor();
}

Brightness AppTheme::current() { return g_current; }

void AppTheme::installPointingHandCursor() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // The signals belong to GtkWidget's class, which must exist before lookup.
  g_type_class_ref(GTK_TYPE_WIDGET);
  g_signal_add_emission_hook(g_signal_lookup("enter-notify-event", GTK_TYPE_WIDGET), 0, onCrossing,
                             GINT_TO_POINTER(1), nullptr);
  g_signal_add_emission_hook(g_signal_lookup("leave-notify-event", GTK_TYPE_WIDGET), 0, onCrossing,
                             nullptr, nullptr);
  g_signal_add_emission_hook(g_signal_lookup("unmap", GTK_TYPE_WIDGET), 0, onUnmap, nullptr, nullptr);
}

Glib::RefPtr<Gdk::Cursor> AppTheme::pointingHandCursor(const Glib::RefPtr<Gdk::Display>& display) {
  static Glib::RefPtr<Gdk::Cursor> cursor;
  static Glib::RefPtr<Gdk::Display> cursorDisplay;
  if (!display) return {};
  if (!cursor || cursorDisplay != display) {
    cursor = Gdk::Cursor::create(display, "pointer");
    cursorDisplay = display;
  }
  return cursor;
}

}  // namespace klemvora
