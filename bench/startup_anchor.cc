// The start-up benchmark's anchor: what the toolkit allows for our first page.
// A gtkmm application that shows the organization list as the application
// does (the page header, the rounded rows with their menu button, the
// settings button and the floating "+", in the theme's kind of stylesheet),
// built from the same kinds of widgets, with the rows' data at hand: no key
// store, no database, no providers. It pays what the application pays for
// gtkmm and GTK, and nothing of the application's own.
//
//   startup_anchor [rows]     (1 when not given; 0 shows the empty banner)

#include <gtkmm.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "startup_probe.h"

namespace {

constexpr const char* kStylesheet =
    ".kv-root { background-color: #fdf8fd; color: #1c1b20; }\n"
    ".kv-page-header { background-color: #fdf8fd; padding: 8px 8px 8px 4px; }\n"
    ".kv-page-title { font-size: 1.35em; }\n"
    ".kv-tile { background-color: #f7f2f7; color: #1c1b20; border: 1px solid #cac4cf;"
    " border-radius: 4px; min-height: 40px; padding: 7px 15px; }\n"
    ".kv-tile.kv-tile-first { border-top-left-radius: 16px; border-top-right-radius: 16px; }\n"
    ".kv-tile.kv-tile-last { border-bottom-left-radius: 16px; border-bottom-right-radius: 16px; }\n"
    ".kv-tile .kv-tile-title { font-size: 1.07em; }\n"
    ".kv-banner { border-radius: 12px; padding: 16px; background-color: #e5dff9; color: #1c192b; }\n"
    "button.kv-icon-button { background-color: transparent; color: #48454e; background-image: none;"
    " border: none; box-shadow: none; text-shadow: none; border-radius: 20px; padding: 6px;"
    " min-width: 24px; min-height: 24px; }\n"
    "button.kv-filled-button { background-color: #65558f; color: #ffffff; background-image: none;"
    " border: none; box-shadow: none; text-shadow: none; border-radius: 16px; min-width: 56px;"
    " min-height: 56px; padding: 0; }\n";

Gtk::Widget& row(const std::string& name, bool first, bool last) {
  auto* tile = Gtk::make_managed<Gtk::EventBox>();
  tile->set_visible_window(false);
  tile->set_can_focus(true);
  tile->set_margin_bottom(2);
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  body->get_style_context()->add_class("kv-tile");
  if (first) body->get_style_context()->add_class("kv-tile-first");
  if (last) body->get_style_context()->add_class("kv-tile-last");
  auto* title = Gtk::make_managed<Gtk::Label>(name);
  title->set_xalign(0.0f);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  title->set_valign(Gtk::ALIGN_CENTER);
  title->get_style_context()->add_class("kv-tile-title");
  body->pack_start(*title, true, true);
  // The menu is filled when it first opens.
  auto* more = Gtk::make_managed<Gtk::MenuButton>();
  more->set_relief(Gtk::RELIEF_NONE);
  more->set_valign(Gtk::ALIGN_CENTER);
  more->get_style_context()->add_class("kv-icon-button");
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("view-more-symbolic", Gtk::ICON_SIZE_BUTTON);
  icon->set_pixel_size(20);
  more->add(*icon);
  body->pack_end(*more, false, false);
  tile->add(*body);
  return *tile;
}

Gtk::Widget& page(int rows) {
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  page->get_style_context()->add_class("kv-root");
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  header->get_style_context()->add_class("kv-page-header");
  auto* title = Gtk::make_managed<Gtk::Label>("Выберите организацию");
  title->get_style_context()->add_class("kv-page-title");
  title->set_xalign(0.0f);
  title->set_margin_start(24);
  title->set_margin_top(16);
  title->set_margin_bottom(16);
  header->pack_start(*title, true, true);
  page->pack_start(*header, false, false);

  auto* body = Gtk::make_managed<Gtk::Overlay>();
  auto* area = Gtk::make_managed<Gtk::Stack>();
  area->set_hexpand(true);
  area->set_vexpand(true);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_START);
  column->set_size_request(840, -1);
  column->set_margin_start(16);
  column->set_margin_end(16);
  column->set_margin_top(8);
  if (rows == 0) {
    auto* banner = Gtk::make_managed<Gtk::Label>(
        "Организации не найдены.\nДля добавления нажмите на кнопку с плюсом внизу экрана.");
    banner->get_style_context()->add_class("kv-banner");
    banner->set_xalign(0.0f);
    banner->set_line_wrap(true);
    column->pack_start(*banner, false, false);
    area->add(*column, "empty");
  } else {
    column->set_margin_bottom(104);
    for (int i = 0; i < rows; ++i) {
      column->pack_start(row("Организация номер " + std::to_string(i + 1), i == 0, i + 1 == rows), false, false);
    }
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller->add(*column);
    area->add(*scroller, "list");
  }
  body->add(*area);

  auto* settings = Gtk::make_managed<Gtk::Button>();
  settings->set_image_from_icon_name("emblem-system-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  settings->get_style_context()->add_class("kv-icon-button");
  settings->set_halign(Gtk::ALIGN_START);
  settings->set_valign(Gtk::ALIGN_END);
  settings->set_margin_start(16);
  settings->set_margin_bottom(16);
  body->add_overlay(*settings);
  auto* add = Gtk::make_managed<Gtk::ToggleButton>();
  add->set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  add->get_style_context()->add_class("kv-filled-button");
  add->set_halign(Gtk::ALIGN_END);
  add->set_valign(Gtk::ALIGN_END);
  add->set_margin_end(16);
  add->set_margin_bottom(16);
  body->add_overlay(*add);
  page->pack_start(*body, true, true);
  return *page;
}

}  // namespace

int main(int argc, char** argv) {
  startup_probe_report("main");
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1;
  auto app = Gtk::Application::create("io.github.klemvora.StartupAnchor", Gio::APPLICATION_NON_UNIQUE);
  Gtk::ApplicationWindow* window = nullptr;
  app->signal_activate().connect([&] {
    startup_probe_report("activate");
    // The application's page is Russian, and so are the toolkit's own texts
    // there: the same locale, set as late as the application sets it (the
    // toolkit's start-up sets the environment's), loads the same catalogues.
    g_setenv("LANGUAGE", "ru_RU:ru", TRUE);
    std::setlocale(LC_ALL, "ru_RU.UTF-8");
    std::setlocale(LC_NUMERIC, "C");
    auto css = Gtk::CssProvider::create();
    css->load_from_data(kStylesheet);
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    window = new Gtk::ApplicationWindow(app);
    window->set_title("Клемвора");
    window->set_default_size(1280, 720);
    window->add(page(rows));
    // The page comes with its data: its first frame is its content.
    window->signal_draw().connect(
        [](const Cairo::RefPtr<Cairo::Context>&) {
          static bool reported = false;
          if (!reported) {
            reported = true;
            startup_probe_report("frame");
            startup_probe_report("content");
          }
          return false;
        },
        true);
    window->show_all();
  });
  // Arguments are the anchor's own, not the application's.
  return app->run(1, argv);
}
