#pragma once

// Tables of an organization's own database.

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "database/table.h"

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

}  // namespace klemvora
