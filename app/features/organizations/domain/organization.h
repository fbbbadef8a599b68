#pragma once

#include <string>

#include "database/system_tables.h"

namespace klemvora {

// One organization as the system list knows it.
struct OrganizationEntity {
  // A lower-case UUID version 7.
  std::string id;
  std::string name;
  // The key of the organization's database file.
  std::string encryptionKey;

  // The row's file name is not carried: every file name follows from the id.
  [[nodiscard]] static OrganizationEntity fromRow(const SystemOrganization& row) {
    return {row.id, row.name, row.encryptionKey};
  }
  friend bool operator==(const OrganizationEntity&, const OrganizationEntity&) = default;
};

}  // namespace klemvora
