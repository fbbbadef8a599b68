// The application's entry point, called by the view once the window's plugins
// are registered. Start-up: the system key, the system database, the
// preferences, then the root view.

#include <gtkmm.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "app/app.h"
#include "app/start_failure.h"
#include "app/start_page.h"
#include "core/theme/app_theme.h"
#include "core/theme/system_brightness.h"
#include "core/theme/theme_mode.h"
#include "database/data_folder.h"
#include "features/app_update/presentation/widgets/update_notice_styles.h"
#include "features/organizations/presentation/widgets/organization_list_styles.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/settings/data/sources/settings_local_data_source.h"
#include "platform/guarded.h"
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
#include "platform/wipe.h"
#include "system_key_entry.h"

#ifdef KV_TEST_HOOKS
#include "test_hooks.h"
#endif
#ifdef KV_STARTUP_PROBE
#include "startup_probe.h"
#else
#define startup_probe_report(moment) ((void)0)
#endif

namespace klemvora {
namespace {

// What lives for the whole run. Never destroyed: the process ends with it.
struct Application {
  EngineView* view = nullptr;
  std::filesystem::path folder;
  std::unique_ptr<EngineChannels> channels;
  std::unique_ptr<EncryptionKeyManager> keys;
  std::shared_ptr<SystemDatabase> systemDatabase;
  std::unique_ptr<ProviderContainer> container;
  // Follows the desktop's brightness for the pages before the root view,
  // which then follows it itself.
  std::unique_ptr<SystemBrightness> startBrightness;
  std::unique_ptr<Gtk::Widget> root;
  // Start-up ended on the error page: the opening's end then changes nothing.
  bool failed = false;
  // The window has been shown (with the waiting page).
  bool windowShown = false;
  bool rootShown = false;
  bool databaseOpened = false;
  // The root view built while the system database still opens. It takes the
  // window once the file is open, so that its first frame already has the
  // organizations: the toolkit draws at most one frame per 16 ms, and a
  // frame without them would put the one with them that much later. A slow
  // opening lets it take the window after kRootWaitLimit.
  std::unique_ptr<Gtk::Widget> waitingRoot;
  sigc::connection rootWait;
#ifdef KV_TEST_HOOKS
  // Where the root view started, told to the test once the file is open.
  std::string startedLocation;
#endif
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

// The pages before the root view wear the theme the user chose (or the
// desktop's), so the window never flashes GTK's own colours first.
void applyStartTheme() {
  Application& app = application();
  const std::optional<std::string> stored =
      Preferences::instance().getString(SettingsLocalDataSourceImpl::kThemeModeKey);
  const ThemeMode mode = themeModeByName(stored.value_or("")).value_or(ThemeMode::system);
  if (mode != ThemeMode::system) {
    AppTheme::apply(mode == ThemeMode::dark ? Brightness::dark : Brightness::light);
    return;
  }
  app.startBrightness = std::make_unique<SystemBrightness>([](Brightness brightness) { AppTheme::apply(brightness); });
  AppTheme::apply(app.startBrightness->current());
}

void setPage(std::unique_ptr<Gtk::Widget> page) {
  Application& app = application();
  page->show();
  engine_view_set_content(app.view, GTK_WIDGET(page->gobj()));
  app.root = std::move(page);
}

// Shown instead of the application when start-up cannot go on, and written
// to standard error. Closing the window then ends the process with a failure
// status.
void showStartError(const StartFailure& failure) {
  // Straight to the stream: g_printerr would turn the Cyrillic into question
  // marks under a C locale.
  std::fprintf(stderr, "%s\n", startFailureLogLine(failure).c_str());
  std::fflush(stderr);
  Application& app = application();
  app.failed = true;
  app.rootWait.disconnect();
  app.waitingRoot.reset();
  setPage(std::make_unique<StartPage>(failure));
#ifdef KV_TEST_HOOKS
  test_hooks::onState(strCat("error ", failure.title, ". ", failure.text));
#endif

  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(application().view));
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     fflush(nullptr);
                     _exit(1);
                   }),
                   nullptr);
}

constexpr std::chrono::milliseconds kRootWaitLimit{200};

void showRoot() {
  Application& app = application();
  app.rootWait.disconnect();
  if (app.waitingRoot == nullptr || app.failed) return;
  setPage(std::move(app.waitingRoot));
  startup_probe_report("root");
  app.startBrightness.reset();
}

// The root view is built while the system database's key derivation runs on
// a worker: the database holds its queries until the file is open, and the
// organization list shows its rows as soon as the opening ends. A file that
// will not open brings the start error page instead.
void showApplication() {
  Application& app = application();
  app.rootShown = true;
  Preferences& preferences = Preferences::instance();
  app.container = std::make_unique<ProviderContainer>(
      std::vector<Override>{overrideValue(systemDatabaseProvider, app.systemDatabase),
                            overrideValue(sharedPreferencesProvider, &preferences),
                            overrideValue(methodChannelsProvider, static_cast<MethodChannels*>(app.channels.get()))});
  auto root = std::make_unique<MainApp>(*app.container, appScreens());
#ifdef KV_TEST_HOOKS
  app.startedLocation = root->router().location().uri();
  if (const std::string start = test_hooks::startLocation(); !start.empty()) root->router().go(start);
#endif
  app.waitingRoot = std::move(root);
  if (app.databaseOpened) return showRoot();
  app.rootWait = Glib::signal_timeout().connect(
      [] {
        guarded("start-up", showRoot);
        return false;
      },
      kRootWaitLimit.count());
}

// A system database that will not open stops start-up here, with its
// reason, rather than at the organization list's first query.
void onSystemDatabaseOpened() {
  startup_probe_report("database");
  Application& app = application();
  if (app.failed) return;
  try {
    (void)app.systemDatabase->connection().handle();
  } catch (...) {
    return showStartError(describeSystemDatabaseFailure(std::current_exception(), app.folder));
  }
  try {
    // Before the list's first query, which the opening's end has scheduled.
    SystemOrganizationsRepository::finishInterruptedChanges(*app.systemDatabase, app.folder);
  } catch (...) {
    // What stays unfinished is tried again at the next start; the list shows
    // the organizations whose files are in place.
    std::fprintf(stderr, "Клемвора: не удалось завершить прерванные изменения в %s: %s\n", app.folder.c_str(),
                 describeError(std::current_exception(), "неизвестная ошибка").c_str());
  }
  app.databaseOpened = true;
  if (app.rootShown) {
    showRoot();
  } else {
    // Opened before the window was shown: the root view comes now.
    try {
      showApplication();
    } catch (...) {
      return showStartError(describeSystemDatabaseFailure(std::current_exception(), app.folder));
    }
  }
#ifdef KV_TEST_HOOKS
  // Reported only once the file is open, as a start that fails reports its
  // error instead; the report changes nothing in the start-up order.
  test_hooks::onState("started " + app.startedLocation);
#endif
}

// The system database whose opening the thread that loaded this library
// started with the key read ahead (openSystemDatabaseAhead), for start-up to
// take over: the key derivation then runs while the main loop is still busy
// with the window and the key store's answer.
struct OpenedAhead {
  std::mutex mutex;
  // Start-up has its key (or its failure): nothing more is opened ahead.
  bool claimed = false;
  std::shared_ptr<SystemDatabase> database;
  std::filesystem::path folder;
  std::string key;
};

OpenedAhead& openedAhead() {
  static auto* instance = new OpenedAhead();
  return *instance;
}

// On the library's loading thread. Only an existing file: a new one is made
// by start-up itself once its key is stored, and a damaged one is reported
// by start-up. Whatever goes wrong here leaves the opening to start-up.
void openSystemDatabaseAhead(std::string key) {
  // A blank key is refused by the connection when it opens, here as in
  // start-up's own opening.
  const WipeOnExit wipeKey(key);
  const std::filesystem::path folder = applicationSupportDir();
  if (inspectSystemDatabase(folder) != SystemFileState::kExisting) return;
  OpenedAhead& ahead = openedAhead();
  std::lock_guard lock(ahead.mutex);
  if (ahead.claimed) return;
  // The opening's worker keeps the normal priority: the list's first frame
  // now waits for the key derivation as much as for the main thread, and at
  // a lower one a busy machine starved it (the list once 65 ms late).
  auto database = std::make_shared<SystemDatabase>(
      openEncryptedDatabase(folder, std::string(kSystemDatabaseStem), key, FileCreation::kMustExist));
  database->connection().openInBackground({});
  ahead.database = std::move(database);
  ahead.folder = folder;
  ahead.key = key;
}

// The database opened ahead when it was opened in `folder` with `key` (none
// when start-up has no key); from now on nothing more is opened ahead.
std::shared_ptr<SystemDatabase> takeOpenedAhead(const std::filesystem::path& folder, const std::string* key) {
  OpenedAhead& ahead = openedAhead();
  std::shared_ptr<SystemDatabase> database;
  std::string aheadKey;
  const WipeOnExit wipeKey(aheadKey);
  {
    std::lock_guard lock(ahead.mutex);
    ahead.claimed = true;
    database = std::move(ahead.database);
    aheadKey = std::move(ahead.key);
    wipe(ahead.key);
  }
  if (database == nullptr || key == nullptr || ahead.folder != folder || aheadKey != *key) {
    // The store answered start-up otherwise than it did ahead: the file is
    // opened again with start-up's own key.
    return nullptr;
  }
  return database;
}

void startWithKey(const std::string& key, std::shared_ptr<SystemDatabase> openedWithKey) {
  Application& app = application();
  if (openedWithKey != nullptr) {
    app.systemDatabase = std::move(openedWithKey);
  } else {
    FileCreation creation = FileCreation::kMustExist;
    try {
      if (inspectSystemDatabase(app.folder) == SystemFileState::kNew) creation = FileCreation::kMayCreate;
    } catch (...) {
      return showStartError(describeSystemDatabaseFailure(std::current_exception(), app.folder));
    }
    app.systemDatabase = std::make_shared<SystemDatabase>(
        openEncryptedDatabase(app.folder, std::string(kSystemDatabaseStem), key, creation));
  }
  // The key derivation runs on a worker; the root view is built meanwhile,
  // once the window has been shown: before it, it would hold the window's
  // first appearance up.
  app.systemDatabase->openInBackground([] { guarded("start-up", onSystemDatabaseOpened); });
  if (app.windowShown) showApplication();
}

// Once the window is mapped, the root view is built (if the key is known),
// ahead of the window's first layout: the request to show the window goes
// to the display first, so building does not delay it.
void onWindowShown(GtkWidget* view, gpointer handler) {
  g_signal_handler_disconnect(view, *static_cast<gulong*>(handler));
  gdk_display_flush(gtk_widget_get_display(view));
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer) -> gboolean {
        guarded("start-up", [] {
          Application& app = application();
          app.windowShown = true;
          // The root view waits for the key, known once the system database opens.
          if (app.systemDatabase == nullptr || app.rootShown || app.failed) return;
          try {
            showApplication();
          } catch (...) {
            showStartError(describeSystemDatabaseFailure(std::current_exception(), app.folder));
          }
        });
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

void onSystemKey(std::optional<std::string> key, std::exception_ptr error) {
  startup_probe_report("key");
  try {
    std::shared_ptr<SystemDatabase> openedWithKey = takeOpenedAhead(application().folder, key ? &*key : nullptr);
    if (error) return showStartError(describeKeyFailure(error));
    try {
      startWithKey(*key, std::move(openedWithKey));
    } catch (...) {
      showStartError(describeSystemDatabaseFailure(std::current_exception(), application().folder));
    }
  } catch (...) {
    // Nothing is left to show it with; the window stays as it is.
    std::fprintf(stderr, "Клемвора: запуск прервался: %s\n",
                 describeError(std::current_exception(), "неизвестная ошибка").c_str());
  }
}

void start(EngineView* view) {
  startup_probe_report("app");
  fixLocale();
  // Before the first gtkmm object: the pages below are gtkmm widgets.
  Gtk::Main::init_gtkmm_internals();

  Application& app = application();
  app.view = view;
  if (gtk_widget_get_mapped(GTK_WIDGET(view))) {
    app.windowShown = true;
  } else {
    static gulong mapHandler = 0;
    mapHandler = g_signal_connect_after(view, "map", G_CALLBACK(onWindowShown), &mapHandler);
  }
  app.folder = applicationSupportDir();
  std::exception_ptr folderFailure;
  try {
    prepareDataFolder(app.folder);
  } catch (...) {
    folderFailure = std::current_exception();
  }
  // The key is asked for first, before the waiting page is built: the
  // secret store answers while the page is laid out and drawn, and the key
  // derivation starts the moment the answer comes. The answer always comes
  // on the main loop, after this function, within the store's time limit.
  if (!folderFailure) {
    app.channels = std::make_unique<EngineChannels>(engine_view_get_messenger(view));
    app.keys = std::make_unique<EncryptionKeyManager>(*app.channels, app.folder);
    app.keys->getOrCreateSystemKey(onSystemKey);
  }
  // The stylesheet parts of the waiting page and of the first page (the
  // organization list with its update badge) join the theme's first load:
  // each later load parses the whole stylesheet again and restyles every
  // widget, about 3 ms on the way to the list.
  StartPage::installStyles();
  installOrganizationListStyles();
  installUpdateNoticeStyles();
  applyStartTheme();
  if (folderFailure) return showStartError(describeDataFolderFailure(folderFailure, app.folder));
  // At once, so the window shows while the key store answers.
  setPage(std::make_unique<StartPage>("Получение ключа из хранилища ключей…"));
}

}  // namespace
}  // namespace klemvora

extern "C" G_MODULE_EXPORT void klemvora_open_system_database_ahead(const char* key) {
  try {
    klemvora::openSystemDatabaseAhead(key);
  } catch (...) {
    // Start-up opens the file itself, and reports what fails then.
  }
}

static_assert(std::is_same_v<decltype(&klemvora_open_system_database_ahead), KvSystemDatabaseAhead>);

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
