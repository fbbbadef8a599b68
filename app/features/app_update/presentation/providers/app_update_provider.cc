/*
 * Connects the update check to the application's state. The providers build the data source and
 * the repository on it; AppUpdate holds the current offer, filled by one automatic check per build
 * after the first page is shown, and by manual checks on request. manualChecks_ numbers the manual
 * checks, so that an answer overtaken by a newer one is dropped. Skipping and postponing store a
 * preference first and then clear the offer.
 */
#include "features/app_update/presentation/providers/app_update_provider.h"

#include <glib.h>

#include "core/di/first_page_shown_provider.h"
#include "core/di/method_channels_provider.h"
#include "core/di/shared_preferences_provider.h"
#include "features/app_update/data/repositories/update_repository_impl.h"
#include "features/app_update/domain/usecases/check_for_update.h"

namespace klemvora {
namespace {

constexpr std::chrono::seconds kRemindLaterPause{259200};  // three days

// Without the desktop's channels (a test of the check alone) links are
// simply not opened.
MethodChannels* channelsOrNull(Ref& ref) {
  // A null result is allowed for: openDownloadUrl() returns early on it, while the check itself
  // works as usual.
  try {
    return ref.read(methodChannelsProvider);
  } catch (const std::exception& e) {
    g_debug("no channels for the download link: %s", e.what());
    return nullptr;
  }
}

}  // namespace

const Provider<std::shared_ptr<UpdateRemoteDataSource>> updateRemoteDataSourceProvider{
    "updateRemoteDataSourceProvider", [](Ref&) -> std::shared_ptr<UpdateRemoteDataSource> {
      // Building the address may be what first reads the server setting file. The default limits
      // apply: 4 seconds and 1 MiB.
      return std::make_shared<HttpUpdateRemoteDataSource>(updateManifestUrl());
    }};

const Provider<std::shared_ptr<UpdateRepository>> updateRepositoryProvider{
    "updateRepositoryProvider", [](Ref& ref) -> std::shared_ptr<UpdateRepository> {
      Preferences* preferences = ref.watch(sharedPreferencesProvider);
      return std::make_shared<UpdateRepositoryImpl>(ref.watch(updateRemoteDataSourceProvider),
                                                    UpdateLocalDataSource(*preferences), channelsOrNull(ref));
    }};

Future<AppUpdate::Offer> AppUpdate::build(Ref& ref) {
  auto repository = ref.watch(updateRepositoryProvider);
  Promise<Offer> promise;
  // The count is copied now, not when the page is shown. If it is 0 here and a manual check raises
  // it to 1 before the automatic answer comes, 0 != 1 and that answer is dropped.
  ref.read(firstPageShownProvider)
      ->whenShown(alive(), [this, repository, promise, manualChecks = manualChecks_] {
        // `alive` must be tested before manualChecks_, which is read through `this`. A failed
        // automatic check is only logged and counts as no offer, so the user is not bothered with
        // an error they did not ask for.
        CheckForUpdate(repository).call(false).then([this, alive = alive(), promise, manualChecks](
                                                        const Result<Offer>& result) {
          // A manual check started meanwhile owns the state now.
          if (!alive || manualChecks != manualChecks_) return;
          if (result.ok()) return promise.resolve(result.value());
          g_debug("automatic update check: %s", describeError(result.error()).c_str());
          promise.resolve(std::nullopt);
        });
      });
  return promise.future();
}

Future<AppUpdate::Offer> AppUpdate::checkManually() {
  // With two manual checks running, numbered 1 and 2, the answer to the first finds 1 != 2,
  // resolves to none and leaves the state to the second.
  ++manualChecks_;
  const unsigned check = manualChecks_;
  setState(AsyncValue<Offer>::loading().withPrevious(state(), true));
  Promise<Offer> answer;
  CheckForUpdate(ref().read(updateRepositoryProvider))
      .call(true)
      .then([this, alive = alive(), answer, check](const Result<Offer>& result) {
        // Disposed meanwhile, or overtaken by a later manual check.
        if (!alive || check != manualChecks_) return answer.resolve(std::nullopt);
        if (result.ok()) {
          setState(AsyncValue<Offer>::data(result.value()));
        } else {
          g_debug("manual update check: %s", describeError(result.error()).c_str());
          setState(AsyncValue<Offer>::error(result.error()).withPrevious(state()));
        }
        // Read back from the state rather than from `result`: after a failure this is whatever
        // value withPrevious() carried over, or none.
        const Offer* known = state().valueOrNull();
        answer.resolve(known != nullptr ? *known : std::nullopt);
      });
  return answer.future();
}

void AppUpdate::skipVersion(const UpdateInfo& update) {
  // The tag includes the build number, so a later build is offered again; a mandatory update
  // ignores the tag.
  ref().read(updateRepositoryProvider)->setSkippedVersionTag(update.versionTag());
  setState(AsyncValue<Offer>::data(std::nullopt));
}

void AppUpdate::remindLater() {
  // The cast is needed because UpdateTime counts milliseconds and a finer clock does not convert
  // to it implicitly. The system clock is used since CheckForUpdate compares the stored instant
  // with that same clock.
  const auto until = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()) +
                     kRemindLaterPause;
  ref().read(updateRepositoryProvider)->setRemindLaterUntil(until);
  setState(AsyncValue<Offer>::data(std::nullopt));
}

void AppUpdate::downloadUpdate(const std::string& url) { ref().read(updateRepositoryProvider)->openDownloadUrl(url); }

const AsyncNotifierProvider<AppUpdate> appUpdateProvider{"appUpdateProvider"};

Future<bool> AutoCheckUpdates::build(Ref& ref) {
  return Future<bool>::ready(ref.watch(updateRepositoryProvider)->isAutoCheckEnabled());
}

void AutoCheckUpdates::toggle(bool enabled) {
  // CheckForUpdate reads this preference when an automatic check begins, so switching it off
  // before the first page is shown still prevents the request; one already sent is not stopped.
  ref().read(updateRepositoryProvider)->setAutoCheckEnabled(enabled);
  setState(AsyncValue<bool>::data(enabled));
}

const AsyncNotifierProvider<AutoCheckUpdates> autoCheckUpdatesProvider{"autoCheckUpdatesProvider"};

}  // namespace klemvora
