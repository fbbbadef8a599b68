/*
 * Expands the create form into one class or a series and passes the whole list to the repository
 * in a single call. The count is checked first, then the shared timestamp and series id are fixed,
 * and only then are the classes built. Every start is computed from the entered start and not from
 * the previous class, so a shortened month does not affect the ones after it.
 */
#include "features/classes/domain/usecases/create_recurring_classes_use_case.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "database/sqlite_handle.h"
#include "features/classes/data/classes_repository.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "platform/errors.h"
#include "platform/uuid.h"

namespace klemvora {
namespace {

using namespace std::chrono;

// The reading `count` months after `first`, on the first reading's day of
// the month or the month's last day where that month is shorter, at the same
// time of day.
dates::LocalTime monthsLater(dates::LocalTime first, int count) {
  const local_days firstDay = floor<days>(first);
  const year_month_day date{firstDay};
  // Adding months carries into the year: November 2024 plus 3 is February 2025.
  const year_month target = year_month{date.year(), date.month()} + months{count};
  const day last = year_month_day_last{target.year(), month_day_last{target.month()}}.day();
  // For a first class on 31 January 2023, one month later has last day 28, so the class falls on
  // 28 February; two months later the day is 31 again.
  const day clamped = date.day() < last ? date.day() : last;
  return dates::LocalTime{local_days{target / clamped}} + (first - firstDay);
}

}  // namespace

CreateRecurringClassesUseCase::CreateRecurringClassesUseCase(std::shared_ptr<ClassesRepository> repository,
                                                             std::shared_ptr<UuidV7Generator> ids, Clock now)
    : repository_(std::move(repository)), ids_(std::move(ids)), now_(std::move(now)) {}

void CreateRecurringClassesUseCase::createClasses(const ClassFormModelCreate& form) const {
  // Generation finishes before the repository is called, so a rejected count stores nothing.
  repository_->createClasses(generateClassesRepeats(form));
}

std::vector<ClassModel> CreateRecurringClassesUseCase::generateClassesRepeats(const ClassFormModelCreate& form) const {
  const std::int64_t count = form.repeatCount;
  // Kind `none` skips this check because its branch below never uses the count to build classes.
  if (form.repeatType != ClassRepeatType::none && (count < 1 || count > kMaxRepeatCount)) {
    throw InvalidDataError(strCat("Количество повторений должно быть от 1 до ", std::to_string(kMaxRepeatCount),
                                  ", получено ", std::to_string(count)));
  }
  // Read once, so all classes of one call carry the same created and updated time.
  const DateTime now = now_();
  // Decided by the count alone, before the kind is looked at.
  std::optional<std::string> seriesId;
  if (count >= 2) seriesId = ids_->generate();

  // Each call draws a fresh class id. `series` is a copy of the caller's value, so moving it into
  // the model leaves seriesId intact for the next class.
  auto make = [&](dates::LocalTime startAt, dates::LocalTime endAt, std::optional<std::string> series) {
    return ClassModel{ids_->generate(), form.name, form.description, std::move(series), startAt, endAt,
                      now,              now,       false};
  };

  std::vector<ClassModel> classes;
  // Durations and steps are wall-clock differences: a class keeps its time of
  // day and its length across a change of the clock.
  const auto duration = form.endAt - form.startAt;
  switch (form.repeatType) {
    case ClassRepeatType::none:
      // Passing no series here keeps a lone class out of any series, even when the form carries a
      // count of 2 or more.
      classes.push_back(make(form.startAt, form.endAt, std::nullopt));
      break;
    case ClassRepeatType::daily:
    case ClassRepeatType::weekly: {
      const days step{form.repeatType == ClassRepeatType::daily ? 1 : 7};
      classes.reserve(static_cast<std::size_t>(count));
      for (std::int64_t i = 0; i < count; ++i) {
        // Step 0 gives the entered start itself. A weekly class from 3 March with count 3 falls on
        // 3, 10 and 17 March.
        const dates::LocalTime startAt = form.startAt + step * i;
        classes.push_back(make(startAt, startAt + duration, seriesId));
      }
      break;
    }
    case ClassRepeatType::monthly:
      classes.reserve(static_cast<std::size_t>(count));
      for (std::int64_t i = 0; i < count; ++i) {
        // The narrowing to int loses nothing, since the count was limited to kMaxRepeatCount
        // above.
        const dates::LocalTime startAt = monthsLater(form.startAt, static_cast<int>(i));
        classes.push_back(make(startAt, startAt + duration, seriesId));
      }
      break;
  }
  return classes;
}

const Provider<std::shared_ptr<CreateRecurringClassesUseCase>> createRecurringClassesUseCaseProvider{
    "createRecurringClassesUseCaseProvider",
    [](Ref& ref) {
      return std::make_shared<CreateRecurringClassesUseCase>(ref.watch(classesRepositoryProvider),
                                                             runUuidV7Generator());
    },
    tenantScopedOptions()};

}  // namespace klemvora
