// The application's entry point, called by the view once the window's plugins
// are registered.

#include <gtkmm.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine_app.h"
#include "platform/engine_channels.h"

#ifdef KV_TEST_HOOKS
#include "test_hooks.h"
#endif

namespace klemvora {
namespace {

// What lives for the whole run.
struct Application {
  std::unique_ptr<EngineChannels> channels;
  std::unique_ptr<Gtk::Widget> root;
};

Application& application() {
  static Application instance;
  return instance;
}

std::unique_ptr<Gtk::Widget> build_root_page() {
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* title = Gtk::manage(new Gtk::Label());
  title->set_markup("<span size='xx-large' weight='bold'>Клемвора</span>");
  title->set_vexpand(true);
  box->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  box->show_all();
  return box;
}

void start(EngineView* view, const std::vector<std::string>& arguments) {
  // The arguments are not used by the application.
  (void)arguments;
  Gtk::Main::init_gtkmm_internals();

  Application& app = application();
  app.channels = std::make_unique<EngineChannels>(engine_view_get_messenger(view));
  app.root = build_root_page();
  engine_view_set_content(view, GTK_WIDGET(app.root->gobj()));
}

}  // namespace
}  // namespace klemvora

extern "C" G_MODULE_EXPORT gboolean engine_app_main(EngineView* view, const gchar* const* arguments, GError** error) {
  std::vector<std::string> args;
  for (const gchar* const* it = arguments; it != nullptr && *it != nullptr; ++it) args.emplace_back(*it);
#ifdef KV_TEST_HOOKS
  klemvora::test_hooks::on_entry(args);
  if (klemvora::test_hooks::delay_start([view, args] { klemvora::start(view, args); })) return TRUE;
#endif
  try {
    klemvora::start(view, args);
    return TRUE;
  } catch (const std::exception& e) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", e.what());
    return FALSE;
  }
}
