/*
 * Reads and rewrites the partner program's single settings row in the organization's database. The
 * repository goes to the database on each call and caches nothing; the settings provider holds the
 * value read through it until it is invalidated or the repository is replaced.
 */
#include "features/partner_settings/data/partner_settings_repository.h"

#include <utility>
#include <vector>

#include "database/app_database.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "platform/errors.h"

namespace klemvora {
namespace {

PartnerSetting readGlobal(TenantDatabase& db) {
  std::vector<PartnerSetting> rows =
      db.partnerSettings().select("WHERE \"id\" = ? LIMIT 1", {std::string(PartnerSettings::kGlobalId)});
  if (rows.empty()) throw StateError(kPartnerSettingsMissingMessage);
  return std::move(rows.front());
}

}  // namespace

PartnerSettingsRepository::PartnerSettingsRepository(std::shared_ptr<TenantDatabase> db, Clock now)
    : db_(std::move(db)), now_(std::move(now)) {}

PartnerSettingEntity PartnerSettingsRepository::getSettings() const {
  const PartnerSetting row = readGlobal(*db_);
  return {row.percent, row.maxDays, row.createdAt};
}

void PartnerSettingsRepository::updateSettings(std::int64_t percent, std::int64_t maxDays) const {
  const DateTime now = now_();
  // An upsert alone would create a missing row. Reading first makes that case throw before
  // anything is written, and supplies the creation time to carry over.
  const PartnerSetting stored = readGlobal(*db_);
  db_->partnerSettings().upsert(
      PartnerSetting{std::string(PartnerSettings::kGlobalId), percent, maxDays, stored.createdAt, now});
}

const Provider<std::shared_ptr<PartnerSettingsRepository>> partnerSettingsRepositoryProvider{
    "partnerSettingsRepositoryProvider",
    [](Ref& ref) {
      return std::make_shared<PartnerSettingsRepository>(
          watchRequiredTenantDatabase(ref, kPartnerSettingsNoOrganizationMessage));
    },
    tenantScopedOptions(true)};

// The row is read synchronously inside the builder, so the future is already complete when it is
// returned.
const FutureProvider<PartnerSettingEntity> partnerSettingsProvider{
    "partnerSettingsProvider",
    [](Ref& ref) { return Future<PartnerSettingEntity>::ready(ref.watch(partnerSettingsRepositoryProvider)->getSettings()); },
    tenantScopedOptions(true)};

}  // namespace klemvora
