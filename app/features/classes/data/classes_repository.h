#pragma once

// The only writer of the open organization's timetable.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/values.h"
#include "features/classes/domain/class_form_model_update.h"
#include "features/classes/domain/class_model.h"
#include "features/classes/domain/classes_filter_model.h"
#include "platform/providers/providers.h"

namespace klemvora {

class TenantDatabase;

class ClassesRepository {
 public:
  // The instant written to `updated_at`.
  using Clock = std::function<DateTime()>;

  static constexpr int kPageSize = 20;

  explicit ClassesRepository(std::shared_ptr<TenantDatabase> db, Clock now = currentDateTime);

  // One page of the live classes whose start lies within the filter's bounds
  // (both inclusive), in start order; classes starting at one moment come in
  // id order, so no class is repeated or skipped between pages. A page shorter
  // than kPageSize is the last. Throws InvalidDataError when a row's stored
  // time has another shape.
  [[nodiscard]] std::vector<ClassModel> getClasses(const ClassesFilterModel& filter, std::int64_t offset) const;

  // Stores every class or none, in one transaction; the length checks of all
  // rows run before anything is written, and watchers of the table hear of it
  // once, after the commit.
  void createClasses(const std::vector<ClassModel>& classes) const;

  // The class's name, description, start and end as given, whether or not it
  // is deleted; it stays in its series. Answers the rows changed (0 or 1).
  std::int64_t updateSingleClass(const ClassFormModelUpdate& form) const;

  // The live classes of the edited class's series that start at or after its
  // stored start (`following`), or all of them: each gets the new name and
  // description, is moved by the wall-clock shift between the new and the
  // stored start of the edited class, and gets the new duration. Answers the
  // rows changed; 0 for a class without a series or an unknown id.
  std::int64_t updateFollowingClasses(const ClassFormModelUpdate& form) const;
  std::int64_t updateAllInSeries(const ClassFormModelUpdate& form) const;

  // Soft deletes; each answers the rows it marked.
  std::int64_t softDeleteById(const std::string& id) const;
  std::int64_t softDeleteFollowing(const std::string& seriesId, dates::LocalTime startAt) const;
  std::int64_t softDeleteAllInSeries(const std::string& seriesId) const;

  // The class with that id, deleted or not, now and after every change of
  // the table; none when no row has the id.
  [[nodiscard]] Stream<std::optional<ClassModel>> watchClass(const std::string& id) const;

 private:
  std::int64_t updateSeries(const ClassFormModelUpdate& form, bool followingOnly) const;

  std::shared_ptr<TenantDatabase> db_;
  Clock now_;
};

// The repository of the open organization. Raises
// StateError(kTenantDatabaseNotInitializedMessage) while no organization's
// database is loaded.
extern const Provider<std::shared_ptr<ClassesRepository>> classesRepositoryProvider;

}  // namespace klemvora
