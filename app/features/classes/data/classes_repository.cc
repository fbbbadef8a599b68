#include "features/classes/data/classes_repository.h"

#include <chrono>
#include <utility>

#include "database/app_database.h"
#include "database/sqlite_handle.h"
#include "features/classes/domain/class_time_text.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "platform/errors.h"

namespace klemvora {
namespace {

using std::chrono::duration_cast;
using std::chrono::floor;
using std::chrono::seconds;

// Both bounds and the row's start are texts of the one class-time shape, so
// comparing the texts compares the times. `id` orders classes of one start,
// so pages neither repeat nor skip them.
constexpr const char* kPageFrom = "WHERE \"start_at\" >= ? AND \"is_deleted\" = 0 ORDER BY \"start_at\", \"id\" LIMIT ? OFFSET ?";
constexpr const char* kPageTo = "WHERE \"start_at\" <= ? AND \"is_deleted\" = 0 ORDER BY \"start_at\", \"id\" LIMIT ? OFFSET ?";
constexpr const char* kPageBoth =
    "WHERE \"start_at\" >= ? AND \"start_at\" <= ? AND \"is_deleted\" = 0 ORDER BY \"start_at\", \"id\" LIMIT ? OFFSET ?";
constexpr const char* kPageAll = "WHERE \"is_deleted\" = 0 ORDER BY \"start_at\", \"id\" LIMIT ? OFFSET ?";

// The series statement works on the stored texts as naive wall-clock times:
// each reached row's own start moved by ?3 ("+3600 seconds"), its end that
// moved start plus the new duration ?4. Every SET expression reads the row as
// it was before the statement, so "start_at" in the end's expression is the
// old start.
constexpr const char* kSeriesUpdate =
    "UPDATE \"classes\" SET \"name\" = ?1, \"description\" = ?2, "
    "\"start_at\" = strftime('%Y-%m-%dT%H:%M:%S.000', \"start_at\", ?3), "
    "\"end_at\" = strftime('%Y-%m-%dT%H:%M:%S.000', \"start_at\", ?3, ?4), "
    "\"updated_at\" = ?5 "
    "WHERE \"series_id\" = ?6 AND \"is_deleted\" = 0";
constexpr const char* kSeriesUpdateFollowing =
    "UPDATE \"classes\" SET \"name\" = ?1, \"description\" = ?2, "
    "\"start_at\" = strftime('%Y-%m-%dT%H:%M:%S.000', \"start_at\", ?3), "
    "\"end_at\" = strftime('%Y-%m-%dT%H:%M:%S.000', \"start_at\", ?3, ?4), "
    "\"updated_at\" = ?5 "
    "WHERE \"series_id\" = ?6 AND \"is_deleted\" = 0 AND \"start_at\" >= ?7";

std::string secondsModifier(seconds value) {
  const long long count = value.count();
  return strCat(count < 0 ? "" : "+", std::to_string(count), " seconds");
}

ClassesCompanion deletion(DateTime now) {
  ClassesCompanion row;
  row.isDeleted = true;
  row.updatedAt = now;
  return row;
}

}  // namespace

ClassesRepository::ClassesRepository(std::shared_ptr<TenantDatabase> db, Clock now)
    : db_(std::move(db)), now_(std::move(now)) {}

std::vector<ClassModel> ClassesRepository::getClasses(const ClassesFilterModel& filter, std::int64_t offset) const {
  SqlParams params;
  const char* tail = kPageAll;
  if (filter.from && filter.to) {
    tail = kPageBoth;
    params = {formatClassTime(*filter.from), formatClassTime(*filter.to)};
  } else if (filter.from) {
    tail = kPageFrom;
    params = {formatClassTime(*filter.from)};
  } else if (filter.to) {
    tail = kPageTo;
    params = {formatClassTime(*filter.to)};
  }
  params.emplace_back(std::int64_t{kPageSize});
  params.emplace_back(offset);
  std::vector<ClassEntity> rows = db_->classes().select(tail, params);
  std::vector<ClassModel> page;
  page.reserve(rows.size());
  for (ClassEntity& row : rows) page.push_back(ClassModel::fromEntity(std::move(row)));
  return page;
}

void ClassesRepository::createClasses(const std::vector<ClassModel>& classes) const {
  if (classes.empty()) return;
  std::vector<ClassesCompanion> rows;
  rows.reserve(classes.size());
  for (const ClassModel& c : classes) {
    rows.push_back(ClassesCompanion::insert(c.id, c.name, formatClassTime(c.startAt), formatClassTime(c.endAt),
                                            c.createdAt, c.updatedAt, c.description, c.seriesId, c.isDeleted));
  }
  // Every row passes its checks before the first one is written: a refused
  // series leaves no trace, not even a rolled-back transaction's report.
  for (const ClassesCompanion& row : rows) ClassesTable::throwIfInvalid(row, true);
  const ClassesTable& table = db_->classes();
  db_->batch([&] {
    for (const ClassesCompanion& row : rows) (void)table.insert(row);
  });
}

std::int64_t ClassesRepository::updateSingleClass(const ClassFormModelUpdate& form) const {
  ClassesCompanion row;
  row.name = form.name;
  row.description = form.description;
  row.startAt = formatClassTime(form.startAt);
  row.endAt = formatClassTime(form.endAt);
  row.updatedAt = now_();
  return db_->classes().updateById(row, form.id);
}

std::int64_t ClassesRepository::updateFollowingClasses(const ClassFormModelUpdate& form) const {
  return updateSeries(form, true);
}

std::int64_t ClassesRepository::updateAllInSeries(const ClassFormModelUpdate& form) const {
  return updateSeries(form, false);
}

std::int64_t ClassesRepository::updateSeries(const ClassFormModelUpdate& form, bool followingOnly) const {
  const DateTime now = now_();
  // The new duration, truncated toward zero to whole seconds.
  const seconds duration = duration_cast<seconds>(form.endAt - form.startAt);
  return db_->transaction([&]() -> std::int64_t {
    // The edited row as stored before the statement: its start gives the
    // shift and, for `following`, the first start reached.
    std::optional<std::string> seriesId;
    std::string storedStart;
    {
      Rows rows = db_->query("SELECT \"series_id\", \"start_at\" FROM \"classes\" WHERE \"id\" = ?", {form.id});
      if (!rows.next()) return 0;
      seriesId = rows.row().textAt(0);
      storedStart = rows.row().textAt(1).value_or(std::string());
    }
    if (!seriesId) return 0;
    const std::optional<dates::LocalTime> stored = parseClassTime(storedStart);
    if (!stored) {
      throw InvalidDataError(strCat("Занятие ", form.id, ": start_at = \"", storedStart,
                                    "\" не является временем вида ГГГГ-ММ-ДДTЧЧ:ММ:СС.ммм"));
    }
    const seconds shift = floor<seconds>(form.startAt) - floor<seconds>(*stored);
    SqlParams params = {form.name, form.description, secondsModifier(shift), secondsModifier(duration), now,
                        *seriesId};
    if (followingOnly) params.emplace_back(storedStart);
    const std::int64_t changed = db_->execute(followingOnly ? kSeriesUpdateFollowing : kSeriesUpdate, params);
    // A raw statement tells no watcher by itself; a statement that changed
    // nothing must not make them run again.
    if (changed > 0) db_->notifyUpdates({TableUpdate{"classes", UpdateKind::kUpdate}});
    return changed;
  });
}

std::int64_t ClassesRepository::softDeleteById(const std::string& id) const {
  return db_->classes().updateById(deletion(now_()), id);
}

std::int64_t ClassesRepository::softDeleteFollowing(const std::string& seriesId, dates::LocalTime startAt) const {
  return db_->classes().update(deletion(now_()), "\"series_id\" = ? AND \"start_at\" >= ? AND \"is_deleted\" = 0",
                               {seriesId, formatClassTime(startAt)});
}

std::int64_t ClassesRepository::softDeleteAllInSeries(const std::string& seriesId) const {
  return db_->classes().update(deletion(now_()), "\"series_id\" = ? AND \"is_deleted\" = 0", {seriesId});
}

Stream<std::optional<ClassModel>> ClassesRepository::watchClass(const std::string& id) const {
  // The row is mapped straight from the statement, with no list of rows and
  // no copy of one between. It reads the one class only, so an edit of
  // another class does not run it again.
  return watchQuery<std::optional<ClassModel>>(
      *db_, strCat("SELECT * FROM ", db_->classes().fromClause(), " WHERE \"id\" = ? LIMIT 1"), {id},
      [](Rows& rows) -> std::optional<ClassModel> {
        const ClassesTable::Reader reader = ClassesTable::reader(rows);
        if (!rows.next()) return std::nullopt;
        return ClassModel::fromEntity(reader.read(rows.row()));
      },
      WatchedRow{std::string(ClassesTable::sqlName()), id});
}

const Provider<std::shared_ptr<ClassesRepository>> classesRepositoryProvider{
    "classesRepositoryProvider",
    [](Ref& ref) {
      return std::make_shared<ClassesRepository>(
          watchRequiredTenantDatabase(ref, kTenantDatabaseNotInitializedMessage));
    },
    tenantScopedOptions()};

}  // namespace klemvora
