#pragma once

// The one settings row of the open organization's partner program: read by
// its settings screen and written back whole. The sale reads the row itself,
// inside its own transaction.

#include <cstdint>
#include <functional>
#include <memory>

#include "database/values.h"
#include "features/partner_settings/domain/partner_setting_entity.h"
#include "platform/providers/providers.h"

namespace klemvora {

class TenantDatabase;

// Raised when an organization's file lacks the row every file is made with.
inline constexpr const char* kPartnerSettingsMissingMessage =
    "Критическая ошибка: Предустановленные настройки партнёрской программы не найдены в БД.";

class PartnerSettingsRepository {
 public:
  // The moment written to `updated_at`.
  using Clock = std::function<DateTime()>;

  explicit PartnerSettingsRepository(std::shared_ptr<TenantDatabase> db, Clock now = currentDateTime);

  // The row 'global'; StateError(kPartnerSettingsMissingMessage) without it.
  [[nodiscard]] PartnerSettingEntity getSettings() const;

  // Writes the whole row with the given values, its creation time kept, in
  // one upsert; without the row it raises as getSettings does and writes
  // nothing.
  void updateSettings(std::int64_t percent, std::int64_t maxDays) const;

 private:
  std::shared_ptr<TenantDatabase> db_;
  Clock now_;
};

// Kept for the organization's scope, rebuilt when another database opens.
// Raises StateError(kPartnerSettingsNoOrganizationMessage) while none is
// loaded.
extern const Provider<std::shared_ptr<PartnerSettingsRepository>> partnerSettingsRepositoryProvider;

// The settings as read once; read again after the screen invalidates it (a
// save) or when the repository changes. Kept for the organization's scope.
extern const FutureProvider<PartnerSettingEntity> partnerSettingsProvider;

}  // namespace klemvora
