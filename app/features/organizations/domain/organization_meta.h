#pragma once

#include <string>

#include "database/tenant_tables.h"

namespace klemvora {

// The open organization as its own database describes it. The seed stays in
// the database.
struct OrganizationMetaEntity {
  std::string name;
  DateTime createdAt{};

  [[nodiscard]] static OrganizationMetaEntity fromRow(const OrganizationMeta& row) {
    return {row.name, row.createdAt};
  }
  friend bool operator==(const OrganizationMetaEntity&, const OrganizationMetaEntity&) = default;
};

}  // namespace klemvora
