#pragma once

// Tables of an organization's own database. The register, ticket, ledger and
// timetable tables live in their own headers; this one holds the two small
// tables and brings in the rest.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "database/class_tables.h"
#include "database/ledger_tables.h"
#include "database/student_tables.h"
#include "database/table.h"
#include "database/ticket_tables.h"

namespace klemvora {

// The organization's name and seed; the table holds only the row 1.
struct OrganizationMeta {
  std::int64_t id = 0;
  std::string name;
  Bytes organizationSeed;
  DateTime createdAt{};
  friend bool operator==(const OrganizationMeta&, const OrganizationMeta&) = default;
};

struct OrganizationMetasCompanion {
  Value<std::int64_t> id;
  Value<std::string> name;
  Value<Bytes> organizationSeed;
  Value<DateTime> createdAt;

  [[nodiscard]] static OrganizationMetasCompanion insert(std::string name, Bytes organizationSeed, DateTime createdAt,
                                                         Value<std::int64_t> id = {}) {
    return {std::move(id), std::move(name), std::move(organizationSeed), createdAt};
  }
  friend bool operator==(const OrganizationMetasCompanion&, const OrganizationMetasCompanion&) = default;
};

struct OrganizationMetas {
  using Row = OrganizationMeta;
  using Companion = OrganizationMetasCompanion;
  static constexpr std::string_view kSqlName = "organization_metas";
  static constexpr std::string_view kRowName = "OrganizationMeta";
  static constexpr std::string_view kCompanionName = "OrganizationMetasCompanion";

  static const auto& columns() {
    using R = OrganizationMeta;
    using C = OrganizationMetasCompanion;
    static const auto kColumns = std::tuple{
        column("id", &R::id, &C::id),
        column("name", &R::name, &C::name).withLength(1, 200),
        // Key material: never in a string form.
        column("organization_seed", &R::organizationSeed, &C::organizationSeed).hiddenInStringForm(),
        column("created_at", &R::createdAt, &C::createdAt),
    };
    return kColumns;
  }
  static std::vector<std::string> tableConstraints() { return {"CHECK (id = 1)"}; }
};

using OrganizationMetasTable = Table<OrganizationMetas>;

// The partner (referral) program's settings. Only the row 'global' is used;
// it is made when the file is created and written back whole by an upsert.
struct PartnerSetting {
  std::string id;
  std::int64_t percent = 0;
  std::int64_t maxDays = 0;
  DateTime createdAt{};
  DateTime updatedAt{};
  friend bool operator==(const PartnerSetting&, const PartnerSetting&) = default;
};

// No insert constructor: the one insert sets the fields one by one.
struct PartnerSettingsCompanion {
  Value<std::string> id;
  Value<std::int64_t> percent;
  Value<std::int64_t> maxDays;
  Value<DateTime> createdAt;
  Value<DateTime> updatedAt;
  Value<std::int64_t> rowid;
  friend bool operator==(const PartnerSettingsCompanion&, const PartnerSettingsCompanion&) = default;
};

struct PartnerSettings {
  using Row = PartnerSetting;
  using Companion = PartnerSettingsCompanion;
  static constexpr std::string_view kSqlName = "partner_settings";
  static constexpr std::string_view kRowName = "PartnerSetting";
  static constexpr std::string_view kCompanionName = "PartnerSettingsCompanion";
  static constexpr std::string_view kGlobalId = "global";

  static const auto& columns() {
    using R = PartnerSetting;
    using C = PartnerSettingsCompanion;
    static const auto kColumns = std::tuple{
        column("id", &R::id, &C::id).withDefault(std::string(kGlobalId)),
        column("percent", &R::percent, &C::percent).withDefault(0),
        column("max_days", &R::maxDays, &C::maxDays).withDefault(0),
        column("created_at", &R::createdAt, &C::createdAt),
        column("updated_at", &R::updatedAt, &C::updatedAt),
    };
    return kColumns;
  }
};

using PartnerSettingsTable = Table<PartnerSettings>;

}  // namespace klemvora
