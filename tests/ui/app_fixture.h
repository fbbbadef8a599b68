#pragma once

// The whole application in one test process, as start-up builds it: a system
// database keyed with a fresh key in a temporary folder of its own (the
// organizations' files go beside it), preferences in a temporary file, the root provider container with start-up's overrides, and
// the root view in a real window of the given size.

#include <gtkmm.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/routing/app_router.h"
#include "app/routing/organization_shell.h"
#include "core/di/encryption_key_manager.h"
#include "core/di/method_channels_provider.h"
#include "core/di/shared_preferences_provider.h"
#include "core/di/system_database_provider.h"
#include "database/app_database.h"
#include "database/encrypted_connection.h"
#include "features/app_update/presentation/providers/app_update_provider.h"
#include "platform/preferences.h"
#include "platform/router/router.h"
#include "support/temp_dir.h"
#include "ui_support.h"

namespace klemvora::testing {

// Channels to plugins that are not there: every call is recorded and answered
// on the main loop by `answer` (by default: success with no result).
class RecordingChannels final : public MethodChannels {
 public:
  struct Call {
    std::string channel;
    std::string method;
    VariantRef args;
  };
  std::function<void(const Call&, Reply&)> answer = [](const Call&, Reply& reply) {
    reply(VariantRef(), std::nullopt);
  };

  void invoke(const std::string& channel, const std::string& method, GVariant* args, Reply reply) override {
    calls.push_back(Call{channel, method, VariantRef::take(args)});
    Glib::signal_idle().connect_once([this, call = calls.back(), reply = std::move(reply)]() mutable {
      answer(call, reply);
    });
  }

  std::vector<Call> calls;
};

// A makers' server with nothing new to offer, so no screen test goes to the
// network; tests of the update notices override it with their own.
class NoUpdateSource final : public UpdateRemoteDataSource {
 public:
  Future<std::optional<UpdateInfo>> fetchLatest() override {
    return Future<std::optional<UpdateInfo>>::ready(std::nullopt);
  }
};

class AppFixture {
 public:
  // `overrides` join start-up's (a test's own file dialogs, for one).
  explicit AppFixture(int width = 1280, int height = 720, std::vector<Override> overrides = {})
      : preferences_(Preferences::load(folder_.file("preferences.ini"))),
        systemDatabase_(std::make_shared<SystemDatabase>(
            openEncryptedDatabase(folder_.path(), "system_db", EncryptionKeyManager::generateTenantKey()))),
        container_(std::make_unique<ProviderContainer>(withStartUpOverrides(std::move(overrides)))) {
    app_ = std::make_unique<MainApp>(*container_, appScreens());
    window_.set_default_size(width, height);
    window_.add(*app_);
    window_.show_all();
    runUntil([this] { return app_->get_allocated_width() == window_.get_allocated_width(); });
    settle();
  }

  ~AppFixture() {
    window_.remove();
    app_.reset();
    container_.reset();
    settle();
  }

  AppFixture(const AppFixture&) = delete;
  AppFixture& operator=(const AppFixture&) = delete;

  [[nodiscard]] MainApp& app() { return *app_; }
  [[nodiscard]] Router& router() { return app_->router(); }
  [[nodiscard]] ProviderContainer& container() { return *container_; }
  [[nodiscard]] SystemDatabase& systemDatabase() { return *systemDatabase_; }
  [[nodiscard]] Gtk::Window& window() { return window_; }
  [[nodiscard]] RecordingChannels& channels() { return channels_; }
  // Where this fixture's system database and organization files are.
  [[nodiscard]] const TempDir& folder() const { return folder_; }

  // Navigates as a link would, then lets the screens settle.
  void go(const std::string& location) {
    router().go(location);
    settle();
  }

 private:
  std::vector<Override> withStartUpOverrides(std::vector<Override> overrides) {
    // First, so a test's own source replaces it.
    overrides.insert(overrides.begin(),
                     overrideValue(updateRemoteDataSourceProvider,
                                   std::shared_ptr<UpdateRemoteDataSource>(std::make_shared<NoUpdateSource>())));
    overrides.push_back(overrideValue(systemDatabaseProvider, systemDatabase_));
    overrides.push_back(overrideValue(sharedPreferencesProvider, preferences_.get()));
    overrides.push_back(overrideValue(methodChannelsProvider, static_cast<MethodChannels*>(&channels_)));
    return overrides;
  }

  TempDir folder_;
  RecordingChannels channels_;
  std::unique_ptr<Preferences> preferences_;
  std::shared_ptr<SystemDatabase> systemDatabase_;
  std::unique_ptr<ProviderContainer> container_;
  Gtk::Window window_;
  std::unique_ptr<MainApp> app_;
};

// The first widget under `root` (itself included) for which `match` holds.
inline Gtk::Widget* findWidget(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& match) {
  if (match(root)) return &root;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::Widget* found = findWidget(*child, match)) return found;
    }
  }
  return nullptr;
}

// What a test cannot go on without. A finder's null fails the test (gtest
// reports the exception and goes on with the next test) instead of crashing
// the whole binary on a null pointer.
template <class W>
W& require(W* found, const std::string& what) {
  if (found == nullptr) throw std::runtime_error(what + " is not on screen");
  return *found;
}

// The first widget of type W in the application that is on show.
template <class W>
W* findMapped(AppFixture& fixture) {
  return dynamic_cast<W*>(
      findWidget(fixture.app(), [](Gtk::Widget& w) { return dynamic_cast<W*>(&w) != nullptr && w.get_mapped(); }));
}

// The organization shell on the root stack, or null. Name `organizationId`
// while one organization's shell takes another's place: both are on the
// stack until the old one has gone.
inline OrganizationShellView* organizationShell(AppFixture& fixture, std::string_view organizationId = {}) {
  for (const Page& page : fixture.router().pages()) {
    if (page.kind != Page::Kind::shell) continue;
    auto* shell = dynamic_cast<OrganizationShellView*>(fixture.app().routerView().viewOf(page.id));
    if (shell != nullptr && (organizationId.empty() || shell->organizationId() == organizationId)) return shell;
  }
  return nullptr;
}

// The provider scope of the open organization (its database and everything
// built on it), or null when no organization is open.
inline ProviderContainer* organizationScope(AppFixture& fixture, std::string_view organizationId = {}) {
  OrganizationShellView* shell = organizationShell(fixture, organizationId);
  return shell == nullptr ? nullptr : shell->scope();
}

// A visible label (on a mapped page) with exactly this text.
inline Gtk::Label* findLabel(Gtk::Widget& root, const Glib::ustring& text) {
  return dynamic_cast<Gtk::Label*>(findWidget(root, [&text](Gtk::Widget& w) {
    auto* label = dynamic_cast<Gtk::Label*>(&w);
    return label != nullptr && label->get_text() == text && label->is_visible() && label->get_mapped();
  }));
}

}  // namespace klemvora::testing
