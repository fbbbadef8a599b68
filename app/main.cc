// The application's entry point, called by the view once the window's plugins
// are registered. Start-up: the system key, the system database, the
// preferences, then the root view.

#include <gtkmm.h>

#include <clocale>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/di/encryption_key_manager.h"
#include "core/di/method_channels_provider.h"
#include "core/di/shared_preferences_provider.h"
#include "core/di/system_database_provider.h"
#include "database/app_database.h"
#include "database/encrypted_connection.h"
#include "engine_app.h"
#include "platform/engine_channels.h"
#include "platform/paths.h"
#include "platform/preferences.h"
#include "platform/providers/future.h"

#ifdef KV_TEST_HOOKS
#include "test_hooks.h"
#endif

namespace klemvora {
namespace {

// What lives for the whole run. Never destroyed: the process ends with it.
struct Application {
  EngineView* view = nullptr;
  std::unique_ptr<EngineChannels> channels;
  std::unique_ptr<EncryptionKeyManager> keys;
  std::shared_ptr<SystemDatabase> systemDatabase;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<Gtk::Widget> root;
};

Application& application() {
  static auto* instance = new Application();
  return *instance;
}

// Russian for the toolkit's own texts and for dates, but numbers keep the dot.
void fixLocale() {
  g_setenv("LANGUAGE", "ru_RU:ru", TRUE);
  if (std::setlocale(LC_ALL, "ru_RU.UTF-8") == nullptr) {
    g_debug("The locale ru_RU.UTF-8 is not installed; the toolkit's own texts may not be Russian");
  }
  std::setlocale(LC_NUMERIC, "C");
}

// Shown instead of the application when start-up cannot go on. Closing the
// window then ends the process with a failure status.
void showStartError(const std::string& what, const std::string& reason) {
  Application& app = application();
  auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  page->set_valign(Gtk::ALIGN_CENTER);
  page->set_halign(Gtk::ALIGN_CENTER);
  page->set_margin_start(32);
  page->set_margin_end(32);
  auto* title = Gtk::manage(new Gtk::Label());
  title->set_markup("<span size='x-large' weight='bold'>Не удалось запустить Клемвору</span>");
  auto* text = Gtk::manage(new Gtk::Label(what + "\n\n" + reason));
  text->set_line_wrap(true);
  text->set_max_width_chars(80);
  text->set_selectable(true);
  page->pack_start(*title, Gtk::PACK_SHRINK);
  page->pack_start(*text, Gtk::PACK_SHRINK);
  page->show_all();
  app.root = std::move(page);
  engine_view_set_content(app.view, GTK_WIDGET(app.root->gobj()));
#ifdef KV_TEST_HOOKS
  test_hooks::onState("error " + reason);
#endif

  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(app.view));
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     fflush(nullptr);
                     _exit(1);
                   }),
                   nullptr);
}

// Shown on the start error page, so what is not a std::exception reads in Russian.
std::string describe(const std::exception_ptr& error) {
  return describeError(error, "неизвестная ошибка");
}

void startWithKey(const std::string& key) {
  Application& app = application();
  app.systemDatabase = std::make_shared<SystemDatabase>(openEncryptedDatabase(std::string(kSystemDatabaseStem), key));
  // The key derivation runs while the root view is built and shown; the first
  // queries wait for it without holding up the window.
  app.systemDatabase->openInBackground();
  Preferences& preferences = Preferences::instance();
  app.container = std::make_unique<ProviderContainer>(
      std::vector<Override>{overrideValue(systemDatabaseProvider, app.systemDatabase),
                            overrideValue(sharedPreferencesProvider, &preferences),
                            overrideValue(methodChannelsProvider, static_cast<MethodChannels*>(app.channels.get()))});
  auto root = std::make_unique<MainApp>(*app.container, appScreens());
  root->show();
#ifdef KV_TEST_HOOKS
  const std::string location = root->router().location().uri();
  if (const std::string start = test_hooks::startLocation(); !start.empty()) root->router().go(start);
#endif
  app.root = std::move(root);
  engine_view_set_content(app.view, GTK_WIDGET(app.root->gobj()));
#ifdef KV_TEST_HOOKS
  // Tells the test whether the key opens the file. The answer comes from the
  // main loop once the background opening has ended, as the organization
  // list's own query does: the test build keeps the program's start-up order.
  static QueryWatch firstAnswer;
  firstAnswer = app.systemDatabase->watch(
      "SELECT count(*) FROM \"system_organizations\"", {},
      [location](Rows&) {
        test_hooks::onState("started " + location);
        firstAnswer.cancel();
      },
      [](std::exception_ptr error) {
        test_hooks::onState("unreadable " + describe(error));
        firstAnswer.cancel();
      });
#endif
}

void start(EngineView* view) {
  fixLocale();

  Application& app = application();
  app.view = view;
  app.channels = std::make_unique<EngineChannels>(engine_view_get_messenger(view));
  app.keys = std::make_unique<EncryptionKeyManager>(*app.channels, applicationSupportDir());
  app.keys->getOrCreateSystemKey([](std::optional<std::string> key, std::exception_ptr error) {
    try {
      if (error) {
        return showStartError("Не удалось получить ключ системной базы данных из защищённого хранилища ключей.",
                              describe(error));
      }
      try {
        startWithKey(*key);
      } catch (...) {
        showStartError("Не удалось открыть системную базу данных.", describe(std::current_exception()));
      }
    } catch (...) {
      // Nothing is left to show it with; the window stays as it is.
      g_critical("Start-up failed: %s", describe(std::current_exception()).c_str());
    }
  });
  // While the key store answers (the reply always comes from the main loop).
  Gtk::Main::init_gtkmm_internals();
}

}  // namespace
}  // namespace klemvora

extern "C" G_MODULE_EXPORT gboolean engine_app_main(EngineView* view, const gchar* const* arguments, GError** error) {
  // The command-line arguments are not used by the application.
  std::vector<std::string> args;
  for (const gchar* const* it = arguments; it != nullptr && *it != nullptr; ++it) args.emplace_back(*it);
#ifdef KV_TEST_HOOKS
  klemvora::test_hooks::onEntry(args);
  if (klemvora::test_hooks::delayStart([view] { klemvora::start(view); })) return TRUE;
#endif
  try {
    klemvora::start(view);
    return TRUE;
  } catch (const std::exception& e) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", e.what());
    return FALSE;
  }
}
