/*
 * Describes the system_organizations table: a row struct for reading, a companion for writing, and
 * a descriptor that links both to the SQL columns for Table<>. Each row pairs a database file name
 * with the key for that file, so the two have to be written and changed together.
 */
#pragma once

// The one table of the system database: the organizations of this
// installation and the key of each one's database file.

#include <string>
#include <string_view>
#include <tuple>

#include "database/table.h"

namespace klemvora {

struct SystemOrganization {
  std::string id;
  std::string name;
  std::string dbFileName;
  // Takes part in operator== like the other fields, so rows that differ only in their key are
  // unequal.
  std::string encryptionKey;
  friend bool operator==(const SystemOrganization&, const SystemOrganization&) = default;
};

struct SystemOrganizationsCompanion {
  Value<std::string> id;
  Value<std::string> name;
  Value<std::string> dbFileName;
  Value<std::string> encryptionKey;
  // Not a column of the descriptor; insert() leaves it default-built.
  Value<std::int64_t> rowid;

  [[nodiscard]] static SystemOrganizationsCompanion insert(std::string id, std::string name, std::string dbFileName,
                                                           std::string encryptionKey) {
    // All four arguments are required strings, so a swapped pair, such as the file name and the
    // key, would compile unnoticed.
    return {std::move(id), std::move(name), std::move(dbFileName), std::move(encryptionKey), {}};
  }
  friend bool operator==(const SystemOrganizationsCompanion&, const SystemOrganizationsCompanion&) = default;
};

struct SystemOrganizations {
  using Row = SystemOrganization;
  using Companion = SystemOrganizationsCompanion;
  static constexpr std::string_view kSqlName = "system_organizations";
  static constexpr std::string_view kRowName = "SystemOrganization";
  static constexpr std::string_view kCompanionName = "SystemOrganizationsCompanion";

  static const auto& columns() {
    using R = SystemOrganization;
    using C = SystemOrganizationsCompanion;
    // The key's hidden mark belongs to its column entry, so keep it when the entry is edited.
    static const auto kColumns = std::tuple{
        column("id", &R::id, &C::id),
        column("name", &R::name, &C::name).withLength(1, 200),
        column("db_file_name", &R::dbFileName, &C::dbFileName),
        // A tenant key in clear text: never in a string form.
        column("encryption_key", &R::encryptionKey, &C::encryptionKey).hiddenInStringForm(),
    };
    return kColumns;
  }
};

using SystemOrganizationsTable = Table<SystemOrganizations>;

}  // namespace klemvora
