#pragma once

// An organization's database in a temporary folder, a fixed clock and a
// predictable id generator, for the timetable tests.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/utils/date_extensions.h"
#include "database/app_database.h"
#include "features/classes/data/classes_repository.h"
#include "features/classes/domain/class_model.h"
#include "platform/uuid.h"
#include "support/temp_dir.h"

namespace klemvora::testing {

// A wall-clock reading, written the way a person reads it.
inline dates::LocalTime local(std::chrono::year_month_day day, int hour, int minute) {
  return dates::LocalTime{std::chrono::local_days{day}} + std::chrono::hours{hour} + std::chrono::minutes{minute};
}

// 2024-05-01 08:00:00 UTC: the clock of every write in these tests.
inline const DateTime kNow = DateTime(std::chrono::seconds(1714550400));
inline const DateTime kLater = kNow + std::chrono::hours(5);

// Ids from a fixed clock and a counting random source: the same in every run,
// and still in the order they were made.
inline std::shared_ptr<UuidV7Generator> predictableIds() {
  auto counter = std::make_shared<std::uint8_t>(0);
  return std::make_shared<UuidV7Generator>([] { return std::int64_t{1714550400000}; },
                                           [counter](std::uint8_t* bytes, std::size_t count) {
                                             for (std::size_t i = 0; i < count; ++i) bytes[i] = ++*counter;
                                           });
}

struct ClassesWorld {
  explicit ClassesWorld(const char* zone = "Europe/Berlin") { isolateUserFolders(dir, zone); }

  TempDir dir;
  std::shared_ptr<TenantDatabase> db =
      std::make_shared<TenantDatabase>(std::filesystem::path(dir.path()) / "support", "org_classes", "tenant-key");
  DateTime clock = kNow;
  ClassesRepository repository{db, [this] { return clock; }};

  // A class as the use case makes them, stored directly.
  ClassModel add(const std::string& id, dates::LocalTime start, dates::LocalTime end,
                 std::optional<std::string> series = std::nullopt, const std::string& name = "Йога") {
    ClassModel c{id, name, "", std::move(series), start, end, kNow, kNow, false};
    repository.createClasses({c});
    return c;
  }

  // Every row of the table, deleted ones too, in start and id order.
  [[nodiscard]] std::vector<ClassEntity> rows() const {
    return db->classes().select("ORDER BY \"start_at\", \"id\"");
  }
  [[nodiscard]] ClassEntity row(const std::string& id) const {
    return db->classes().select("WHERE \"id\" = ?", {id}).at(0);
  }
};

}  // namespace klemvora::testing
