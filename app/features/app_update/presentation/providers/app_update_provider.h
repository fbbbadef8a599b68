#pragma once

// The state of the update check that the three update notices show: the
// update found (AppUpdate) and the automatic-check switch (AutoCheckUpdates).

#include <memory>
#include <optional>
#include <string>

#include "features/app_update/data/datasources/update_remote_ds.h"
#include "features/app_update/domain/entities/update_info.h"
#include "features/app_update/domain/repositories/update_repository.h"
#include "platform/providers/providers.h"

namespace klemvora {

// Where the manifest is fetched from: the makers' server, unless a test or
// a scope overrides it.
extern const Provider<std::shared_ptr<UpdateRemoteDataSource>> updateRemoteDataSourceProvider;

// The repository over the remote source, the preferences store and the
// channels to the desktop.
extern const Provider<std::shared_ptr<UpdateRepository>> updateRepositoryProvider;

// The newer version found, or none. Its build is the automatic check: it
// starts once the first page has been shown, and any failure gives none, so
// an automatic check never shows an error.
class AppUpdate final : public AsyncNotifier<std::optional<UpdateInfo>> {
 public:
  using Offer = std::optional<UpdateInfo>;

  Future<Offer> build(Ref& ref) override;

  // The check the user asked for: ignores the switch, the pause and the
  // skipped version. Meanwhile the state is loading and keeps the update
  // known so far; afterwards it is the result, or an error that still carries
  // that update. Gives the state's value.
  Future<Offer> checkManually();
  // Automatic checks no longer offer this version; every notice goes.
  void skipVersion(const UpdateInfo& update);
  // Automatic checks stay silent for three days; every notice goes.
  void remindLater();
  // Opens the link in the browser when it is a web address; the state stays.
  void downloadUpdate(const std::string& url);

 private:
  // Counts manual checks, so an automatic result that arrives after one has
  // started does not overwrite it.
  unsigned manualChecks_ = 0;
};

extern const AsyncNotifierProvider<AppUpdate> appUpdateProvider;

// Whether automatic checks are on (on when never set).
class AutoCheckUpdates final : public AsyncNotifier<bool> {
 public:
  Future<bool> build(Ref& ref) override;
  // Stores the flag, then shows it. An update already found stays.
  void toggle(bool enabled);
};

extern const AsyncNotifierProvider<AutoCheckUpdates> autoCheckUpdatesProvider;

}  // namespace klemvora
