// The organization list with 200 organizations: what the list costs in
// database time on the UI thread.
//  - ListWatchAllFirstList: listening to the registry's watchAll and letting
//    the main loop deliver the first list (watch set-up, query, mapping and
//    dispatch), then ending the listen, as a list screen that opens does;
//  - ListWatchAllRerun: one write to the system list and the re-run that
//    brings the new list, as after a rename;
//  - ListSelectMapped / ListSelectDirect: the query with its mapping alone,
//    through the table mapping layer and as the same SQL through the
//    sqlite3 C API.
// The whole of it must stay well under one frame (16 ms).
// And the screen, with 1, 20 and 200 organizations:
//  - ListScreenShown: the root view built at the organization list, the
//    list's first rows delivered, laid out and drawn in a 1280x720 window,
//    as at start-up after the system database has opened;
//  - ListScreenRebuilt: a change to the list (a rename) until the rows are
//    rebuilt, laid out and drawn again.
// The screens need a display: run it inside scripts/with-test-session.sh.
// Run: organizations_bench [--benchmark_repetitions=5].

#include <benchmark/benchmark.h>
#include <glib.h>
#include <gtkmm.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench_support.h"
#include "core/di/encryption_key_manager.h"
#include "core/di/method_channels_provider.h"
#include "core/di/shared_preferences_provider.h"
#include "core/di/system_database_provider.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "features/app_update/presentation/providers/app_update_provider.h"
#include "features/organizations/presentation/screens/organization_list_screen.h"
#include "platform/preferences.h"
#include "core/di/org_crypto_service.h"
#include "database/app_database.h"
#include "database/sqlite_handle.h"
#include "features/organizations/data/open_tenant_databases.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "platform/uuid.h"

namespace klemvora {
namespace {

constexpr int kOrganizations = 200;

struct Fixture : bench::TempFolder {
  std::shared_ptr<SystemDatabase> system;
  std::unique_ptr<SystemOrganizationsRepository> repository;

  explicit Fixture(int organizations = kOrganizations) : TempFolder("kv-bench-orgs-XXXXXX") {
    system = std::make_shared<SystemDatabase>(openEncryptedDatabase(
        folder, std::string(kSystemDatabaseStem), "system-key-0123456789abcdefghijklmnopqrstuv="));
    repository = std::make_unique<SystemOrganizationsRepository>(
        system, std::make_shared<const OrgCryptoService>(), generateUuidV7, folder,
        std::make_shared<OpenTenantDatabases>());
    // The system rows alone: the list reads nothing else.
    system->batch([&] {
      for (int i = 0; i < organizations; ++i) {
        const std::string id = generateUuidV7();
        (void)system->systemOrganizations().insert(SystemOrganizationsCompanion::insert(
            id, strCat("Организация номер ", std::to_string(i + 1)), strCat("org_", id, ".sqlite"),
            EncryptionKeyManager::generateTenantKey()));
      }
    });
  }
  ~Fixture() {
    system.reset();
    repository.reset();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Runs the main loop until `done` holds.
template <class F>
void runUntil(F done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

void ListWatchAllFirstList(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::size_t size = 0;
    bool got = false;
    Subscription subscription = f.repository->watchAll().listen(
        {[&](const std::vector<OrganizationEntity>& list) {
           size = list.size();
           got = true;
         },
         nullptr});
    runUntil([&] { return got; });
    benchmark::DoNotOptimize(size);
    if (size != kOrganizations) state.SkipWithError("wrong list size");
  }
}

void ListWatchAllRerun(benchmark::State& state) {
  Fixture& f = fixture();
  int lists = 0;
  Subscription subscription = f.repository->watchAll().listen(
      {[&](const std::vector<OrganizationEntity>& list) {
         benchmark::DoNotOptimize(list.data());
         ++lists;
       },
       nullptr});
  runUntil([&] { return lists == 1; });
  const std::string id = f.system->systemOrganizations().select("LIMIT 1").at(0).id;
  int round = 0;
  for (auto _ : state) {
    SystemOrganizationsCompanion rename;
    rename.name = strCat("Переименованная ", std::to_string(++round));
    (void)f.system->systemOrganizations().update(rename, "\"id\" = ?", {id});
    const int expected = lists + 1;
    runUntil([&] { return lists == expected; });
  }
}

void ListSelectMapped(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::vector<OrganizationEntity> list;
    for (const SystemOrganization& row : f.system->systemOrganizations().select()) {
      list.push_back(OrganizationEntity::fromRow(row));
    }
    benchmark::DoNotOptimize(list.data());
  }
}

void ListSelectDirect(benchmark::State& state) {
  Fixture& f = fixture();
  sqlite3* db = f.system->handle();
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v3(db, "SELECT * FROM \"system_organizations\"", -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  auto text = [&](int i) {
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
  };
  for (auto _ : state) {
    std::vector<OrganizationEntity> list;
    while (sqlite3_step(stmt) == SQLITE_ROW) list.push_back({text(0), text(1), text(3)});
    sqlite3_reset(stmt);
    benchmark::DoNotOptimize(list.data());
  }
  sqlite3_finalize(stmt);
}


// Plugins that are not there: every call succeeds with no result.
class NoChannels final : public MethodChannels {
 public:
  void invoke(const std::string&, const std::string&, GVariant* args, Reply reply) override {
    if (args != nullptr) g_variant_unref(g_variant_ref_sink(args));
    Glib::signal_idle().connect_once([reply = std::move(reply)] { reply(VariantRef(), std::nullopt); });
  }
};

// Nothing new on the makers' server: the benchmark never goes to the network.
class NoUpdateSource final : public UpdateRemoteDataSource {
 public:
  Future<std::optional<UpdateInfo>> fetchLatest() override {
    return Future<std::optional<UpdateInfo>>::ready(std::nullopt);
  }
};

// The root view's world as start-up builds it, over `count` organizations,
// and a 1280x720 window on screen.
struct ScreenFixture {
  Fixture data;
  std::unique_ptr<Preferences> preferences;
  NoChannels channels;
  std::unique_ptr<ProviderContainer> container;
  Gtk::Window window;

  explicit ScreenFixture(int count)
      : data(count), preferences(Preferences::load(data.folder / "preferences.ini")) {
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        overrideValue(updateRemoteDataSourceProvider,
                      std::shared_ptr<UpdateRemoteDataSource>(std::make_shared<NoUpdateSource>())),
        overrideValue(systemDatabaseProvider, data.system),
        overrideValue(sharedPreferencesProvider, preferences.get()),
        overrideValue(methodChannelsProvider, static_cast<MethodChannels*>(&channels))});
    window.set_default_size(1280, 720);
    window.show();
    runUntil([this] { return window.get_mapped(); });
  }
};

template <class W>
W* findIn(Gtk::Widget& root) {
  if (auto* found = dynamic_cast<W*>(&root)) return found;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (W* found = findIn<W>(*child)) return found;
    }
  }
  return nullptr;
}

std::size_t rowCount(OrganizationListScreen& screen) {
  std::size_t rows = 0;
  std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
    if (dynamic_cast<AppExpressiveListTile*>(&w) != nullptr) {
      ++rows;
      return;
    }
    if (auto* container = dynamic_cast<Gtk::Container*>(&w)) {
      for (Gtk::Widget* child : container->get_children()) walk(*child);
    }
  };
  walk(screen);
  return rows;
}

// Lays the window out and draws what changed, now, as the next frame would.
void layOutAndDraw(Gtk::Window& window) {
  gtk_container_check_resize(GTK_CONTAINER(window.gobj()));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_process_updates(window.get_window()->gobj(), TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gdk_display_sync(gdk_display_get_default());
}

struct ShownList {
  std::unique_ptr<MainApp> root;
  OrganizationListScreen* screen = nullptr;
};

// The root view added to the window and run until the organization list
// shows its `count` rows, then laid out and drawn.
ShownList showList(ScreenFixture& f, std::size_t count) {
  ShownList shown{.root = std::make_unique<MainApp>(*f.container, appScreens())};
  f.window.add(*shown.root);
  shown.root->show();
  runUntil([&] {
    if (shown.screen == nullptr) shown.screen = findIn<OrganizationListScreen>(*shown.root);
    return shown.screen != nullptr && shown.screen->areaState() == "list" && rowCount(*shown.screen) == count;
  });
  layOutAndDraw(f.window);
  return shown;
}

void ListScreenShown(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  ScreenFixture f(static_cast<int>(count));
  for (auto _ : state) {
    ShownList shown = showList(f, count);
    state.PauseTiming();
    f.window.remove();
    shown.root.reset();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    state.ResumeTiming();
  }
}

void ListScreenRebuilt(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  ScreenFixture f(static_cast<int>(count));
  const ShownList shown = showList(f, count);
  OrganizationListScreen* screen = shown.screen;
  const std::string id = f.data.system->systemOrganizations().select("LIMIT 1").at(0).id;
  int round = 0;
  for (auto _ : state) {
    SystemOrganizationsCompanion rename;
    const std::string name = strCat("Переименованная ", std::to_string(++round));
    rename.name = name;
    (void)f.data.system->systemOrganizations().update(rename, "\"id\" = ?", {id});
    // The renamed row's title is in place once the rows have been rebuilt.
    runUntil([&] {
      AppExpressiveListTile* tile = findIn<AppExpressiveListTile>(*screen);
      return tile != nullptr && tile->get_name() == id &&
             findIn<Gtk::Label>(*tile) != nullptr && findIn<Gtk::Label>(*tile)->get_text() == name;
    });
    layOutAndDraw(f.window);
  }
  f.window.remove();
}

BENCHMARK(ListWatchAllFirstList)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListWatchAllRerun)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListSelectMapped)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListSelectDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListScreenShown)->Arg(1)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(ListScreenRebuilt)->Arg(1)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace klemvora

int main(int argc, char** argv) {
  // The screens are gtkmm widgets, and their texts Russian as at start-up.
  gtk_init(&argc, &argv);
  Gtk::Main::init_gtkmm_internals();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
