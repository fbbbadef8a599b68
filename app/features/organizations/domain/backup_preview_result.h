#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace klemvora {

// What a backup file holds, read before it is restored.
struct BackupPreviewResult {
  // Row 1 of the copy's organization metadata, or kRestoredOrganizationName.
  std::string name;
  int userVersion = 0;
  // The plain SQLite file. Shared, so the dialog can keep it without copying
  // a large database around.
  std::shared_ptr<const std::vector<std::uint8_t>> databaseBytes;
};

inline constexpr const char* kRestoredOrganizationName = "Восстановленная организация";

}  // namespace klemvora
