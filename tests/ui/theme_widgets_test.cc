// The theme's stylesheet as the widgets see it: list tile shapes and colours,
// banner colours in both brightnesses, and the pointing-hand cursor rule.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/inline_banner.h"
#include "core/theme/app_theme.h"
#include "ui/ui_support.h"

namespace klemvora {
namespace {

using testing::cssColor;
using testing::cssInt;

class ThemeWidgets : public ::testing::Test {
 protected:
  void SetUp() override { AppTheme::apply(Brightness::light); }
  void TearDown() override { AppTheme::apply(Brightness::light); }

  // Puts `widget` into a realised offscreen window so that every style rule,
  // descendant selectors included, applies.
  void host(Gtk::Widget& widget) {
    window_.add(widget);
    window_.show_all();
    testing::settle();
  }

  Gtk::OffscreenWindow window_;
};

struct TileCase {
  const char* name;
  bool isFirst;
  bool isLast;
  bool selected;
  std::optional<Rgb> tileColor;
  int top;     // radius of the two top corners: 16 or 4
  int bottom;  // radius of the two bottom corners: 16 or 4
  // Background: the scheme's role, or the tile colour when null.
  Rgb ColorScheme::*background;
};

// A group reads as one block: 16 at its outer corners, 4 at the joints; a
// selected row is fully rounded and takes the selection colour even over its
// own tile colour.
TEST_F(ThemeWidgets, TileShapeAndColourFollowItsPlaceInTheGroup) {
  const Rgb custom{0x12, 0x34, 0x56};
  const TileCase cases[] = {
      {"alone", true, true, false, std::nullopt, 16, 16, &ColorScheme::surfaceContainerLow},
      {"middle", false, false, false, std::nullopt, 4, 4, &ColorScheme::surfaceContainerLow},
      {"first", true, false, false, std::nullopt, 16, 4, &ColorScheme::surfaceContainerLow},
      {"last", false, true, false, std::nullopt, 4, 16, &ColorScheme::surfaceContainerLow},
      {"middle coloured", false, false, false, custom, 4, 4, nullptr},
      {"selected middle coloured", false, false, true, custom, 16, 16, &ColorScheme::primaryContainer},
  };
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  host(column);
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    AppTheme::apply(brightness);
    const ColorScheme scheme = AppTheme::scheme(brightness);
    for (const TileCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (brightness == Brightness::dark ? " (dark)" : " (light)"));
      AppExpressiveListTile tile({.title = "Иван Петров",
                                  .selected = c.selected,
                                  .isFirst = c.isFirst,
                                  .isLast = c.isLast,
                                  .tileColor = c.tileColor});
      column.pack_start(tile);
      tile.show();
      auto& surface = tile.surface();
      ASSERT_TRUE(testing::runUntil([&] { return surface.get_allocated_height() > 1; }));
      const bool roundTop = c.top == 16;
      const bool roundBottom = c.bottom == 16;
      EXPECT_EQ(testing::roundCorners(surface),
                (testing::Corners{roundTop, roundTop, roundBottom, roundBottom}));
      EXPECT_EQ(cssColor(surface, "background-color"), c.background ? (scheme.*c.background).css() : custom.css());
      column.remove(tile);
    }
  }
}

// Selecting and deselecting a coloured row later gives its own colour back.
TEST_F(ThemeWidgets, TileColourReturnsAfterSelectionEnds) {
  const Rgb custom{0x20, 0x60, 0x30};
  AppExpressiveListTile tile({.title = "Группа", .tileColor = custom});
  host(tile);
  tile.setSelected(true);
  EXPECT_EQ(cssColor(tile.surface(), "background-color"), AppTheme::light().primaryContainer.css());
  tile.setSelected(false);
  EXPECT_EQ(cssColor(tile.surface(), "background-color"), custom.css());
}

// A row is 56 tall, 72 with a second line; an empty subtitle is no second line.
TEST_F(ThemeWidgets, TileMinimumHeightDependsOnASecondLine) {
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  host(column);
  struct Case {
    const char* name;
    Glib::ustring subtitle;
    bool subtitleContent;
    int height;
  };
  const Case cases[] = {{"no subtitle", "", false, 56},
                        {"empty subtitle", "", false, 56},
                        {"subtitle", "8 900 000-00-00", false, 72},
                        {"subtitle content", "", true, 72}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* content = c.subtitleContent ? Gtk::make_managed<Gtk::Label>("Долг") : nullptr;
    AppExpressiveListTile tile({.title = "Иван", .subtitle = c.subtitle, .subtitleContent = content});
    column.pack_start(tile);
    tile.show();
    int minimum = 0;
    int natural = 0;
    tile.surface().get_preferred_height(minimum, natural);
    EXPECT_EQ(minimum, c.height);
    column.remove(tile);
  }
}

// "#rrggbb" as a colour.
Rgb rgbOf(const std::string& css) { return Rgb::fromHex(static_cast<std::uint32_t>(std::stoul(css.substr(1), nullptr, 16))); }

// A tile's edge stands out from the page in both themes: its fill alone is
// almost the page's colour (about 1.05:1 in the light theme), so its outline
// draws it. The outline counts in the row's height, which stays 56.
struct Theme {
  const char* name;
  Brightness brightness;
};
void PrintTo(const Theme& theme, std::ostream* os) { *os << theme.name; }

class TileEdge : public ThemeWidgets, public ::testing::WithParamInterface<Theme> {};

TEST_P(TileEdge, StandsOutFromThePage) {
  AppTheme::apply(GetParam().brightness);
  Gtk::Box page(Gtk::ORIENTATION_VERTICAL);
  page.get_style_context()->add_class("kv-root");
  AppExpressiveListTile tile({.title = "Студия", .isFirst = true, .isLast = true});
  page.pack_start(tile, false, false);
  host(page);
  const Rgb pageColour = rgbOf(cssColor(page, "background-color"));
  EXPECT_EQ(pageColour, AppTheme::scheme(GetParam().brightness).surface);
  EXPECT_EQ(cssInt(tile.surface(), "border-top-width"), 1);
  EXPECT_GE(contrastRatio(rgbOf(cssColor(tile.surface(), "border-top-color")), pageColour), 1.5);
  int minimum = 0;
  int natural = 0;
  tile.surface().get_preferred_height(minimum, natural);
  EXPECT_EQ(minimum, 56);
}

INSTANTIATE_TEST_SUITE_P(Themes, TileEdge,
                         ::testing::Values(Theme{"Light", Brightness::light}, Theme{"Dark", Brightness::dark}),
                         [](const auto& info) { return std::string(info.param.name); });

GdkEvent* buttonEvent(Gtk::Widget& widget, GdkEventType type, double x, double y) {
  GdkEvent* event = gdk_event_new(type);
  event->button.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
  event->button.button = GDK_BUTTON_PRIMARY;
  event->button.x = x;
  event->button.y = y;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  return event;
}

void send(Gtk::Widget& widget, GdkEvent* event) {
  gtk_widget_event(widget.gobj(), event);
  gdk_event_free(event);
}

// A row with an action is reached by the pointer and the keyboard; a release
// outside the row cancels the tap; a row without an action takes no focus.
TEST_F(ThemeWidgets, TileTapsByPointerAndKeyboard) {
  int taps = 0;
  AppExpressiveListTile tile({.title = "Иван Петров", .onTap = [&taps] { ++taps; }});
  AppExpressiveListTile inert({.title = "Без действия"});
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  column.pack_start(tile);
  column.pack_start(inert);
  host(column);
  EXPECT_TRUE(tile.get_can_focus());
  EXPECT_FALSE(inert.get_can_focus());
  EXPECT_EQ(tile.get_accessible()->get_name(), "Иван Петров");

  send(tile, buttonEvent(tile, GDK_BUTTON_PRESS, 10, 10));
  send(tile, buttonEvent(tile, GDK_BUTTON_RELEASE, 12, 10));
  EXPECT_EQ(taps, 1);
  send(tile, buttonEvent(tile, GDK_BUTTON_PRESS, 10, 10));
  send(tile, buttonEvent(tile, GDK_BUTTON_RELEASE, 10, -30));
  EXPECT_EQ(taps, 1) << "a release outside the row is no tap";

  // Keys reach a row through the focus; Enter meant for a control inside
  // the row (its menu button) is not a tap of the row.
  tile.grab_focus();
  for (const guint key : {GDK_KEY_Return, GDK_KEY_space, GDK_KEY_KP_Enter}) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(tile.get_window()->gobj()));
    event->key.keyval = key;
    send(tile, event);
  }
  EXPECT_EQ(taps, 4);
}

struct BannerCase {
  InlineBannerColor color;
  Rgb ColorScheme::*background;
  Rgb ColorScheme::*foreground;
};

TEST_F(ThemeWidgets, BannerTakesItsRoleColoursInBothBrightnesses) {
  const BannerCase cases[] = {
      {InlineBannerColor::primary, &ColorScheme::primaryContainer, &ColorScheme::onPrimaryContainer},
      {InlineBannerColor::secondary, &ColorScheme::secondaryContainer, &ColorScheme::onSecondaryContainer},
      {InlineBannerColor::tertiary, &ColorScheme::tertiaryContainer, &ColorScheme::onTertiaryContainer},
      {InlineBannerColor::error, &ColorScheme::errorContainer, &ColorScheme::onErrorContainer},
  };
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  host(column);
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    AppTheme::apply(brightness);
    const ColorScheme scheme = AppTheme::scheme(brightness);
    for (const BannerCase& c : cases) {
      SCOPED_TRACE(toString(c.color) + (brightness == Brightness::dark ? " (dark)" : " (light)"));
      InlineBanner banner("Занятие удалено.", c.color);
      column.pack_start(banner);
      banner.show();
      EXPECT_EQ(cssColor(banner, "background-color"), (scheme.*c.background).css());
      EXPECT_EQ(cssColor(banner, "color"), (scheme.*c.foreground).css());
      EXPECT_EQ(cssInt(banner, "padding-left"), 16);
      EXPECT_EQ(cssInt(banner, "padding-top"), 16);
      EXPECT_EQ(banner.get_accessible()->get_name(), "Занятие удалено.");
      column.remove(banner);
    }
  }
  EXPECT_EQ(toString(InlineBannerColor::tertiary), "InlineBannerColor.tertiary");
}

GdkEvent* crossingEvent(Gtk::Widget& widget, GdkEventType type) {
  GdkEvent* event = gdk_event_new(type);
  event->crossing.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
  event->crossing.detail = GDK_NOTIFY_NONLINEAR;
  event->crossing.mode = GDK_CROSSING_NORMAL;
  return event;
}

// Buttons (enabled or not) and tappable rows show the pointing hand while the
// pointer is over them and give the default cursor back when it leaves or
// when they vanish under it; check boxes keep GTK's cursor.
TEST_F(ThemeWidgets, PointingHandOnButtonsAndTappableRowsOnly) {
  AppTheme::apply(Brightness::light);
  Gtk::Window window;
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  Gtk::Button button("Сохранить");
  Gtk::Button disabled("Удалить");
  disabled.set_sensitive(false);
  Gtk::CheckButton check("Должники");
  AppExpressiveListTile tile({.title = "Иван", .onTap = [] {}});
  AppExpressiveListTile inert({.title = "Пётр"});
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&button, &disabled, &check, &tile, &inert}) {
    column.pack_start(*w);
  }
  window.add(column);
  window.show_all();
  ASSERT_TRUE(testing::runUntil([&] { return tile.get_mapped(); }));
  const auto hand = AppTheme::pointingHandCursor(window.get_display());
  ASSERT_TRUE(hand);
  const auto cursorOver = [](Gtk::Widget& w) { return gdk_window_get_cursor(w.get_window()->gobj()); };

  struct Case {
    const char* name;
    Gtk::Widget* widget;
    bool hand;
  };
  const Case cases[] = {{"button", &button, true},
                        {"disabled button", &disabled, true},
                        {"check box", &check, false},
                        {"tappable row", &tile, true},
                        {"row without action", &inert, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    send(*c.widget, crossingEvent(*c.widget, GDK_ENTER_NOTIFY));
    EXPECT_EQ(cursorOver(*c.widget), c.hand ? hand->gobj() : nullptr);
    send(*c.widget, crossingEvent(*c.widget, GDK_LEAVE_NOTIFY));
    EXPECT_EQ(cursorOver(*c.widget), nullptr);
  }

  send(button, crossingEvent(button, GDK_ENTER_NOTIFY));
  ASSERT_EQ(cursorOver(button), hand->gobj());
  GdkWindow* shared = button.get_window()->gobj();
  button.hide();
  EXPECT_EQ(gdk_window_get_cursor(shared), nullptr) << "a button gone from under the pointer keeps no hand";
}

}  // namespace
}  // namespace klemvora
