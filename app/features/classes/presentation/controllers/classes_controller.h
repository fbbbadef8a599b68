#pragma once

// The timetable of one day, in pages, with its day filter; shared by every
// screen and sheet that lists classes.

#include <chrono>
#include <cstdint>
#include <memory>

#include "features/classes/data/classes_repository.h"
#include "features/classes/domain/class_form_model_create.h"
#include "features/classes/domain/class_form_model_update.h"
#include "features/classes/presentation/controllers/classes_state.h"

namespace klemvora {

// The message of a failed first page.
inline constexpr const char* kClassesLoadErrorMessage = "Ошибка базы данных";

// The bounds of one calendar day: its first and its last microsecond on the
// wall clock, so a class is listed on the day on which it starts.
[[nodiscard]] ClassesFilterModel classesFilterForDay(std::chrono::year_month_day day);

// The day `days` calendar days away. The day pickers step by calendar day,
// not by 24 hours: a shown moment moved by 24 hours lands on the same or on
// the second day once a clock change lies between.
[[nodiscard]] std::chrono::year_month_day addDays(std::chrono::year_month_day day, int days);

// The one filter of the timetable; every day picker replaces it whole. It
// starts with no bounds.
class ClassesFilter : public Notifier<ClassesFilterModel> {
 public:
  ClassesFilterModel build(Ref&) override { return {}; }
  void set(ClassesFilterModel filter) { setState(std::move(filter)); }
};

// Watches the repository and the filter: a new organization or a new day
// starts the list again from its first page, and a page of the earlier one
// that arrives later is dropped. A refresh keeps the rows on show until its
// first page replaces them; a failed further page is silent, and the next
// scroll near the end asks for it again. Without an organization the state
// is the repository provider's error.
class ClassesController : public PagedListNotifier<ClassModel, ClassesFilterModel> {
 public:
  ClassesController()
      : PagedListNotifier(ClassesRepository::kPageSize, kClassesLoadErrorMessage,
                          {.refreshKeepsRows = true, .silentFurtherPageFailure = true}) {}

  ClassesState build(Ref& ref) override;

  // Stores the class or the series of the form, all or nothing; a failure
  // reaches the caller and changes nothing. True once the classes are
  // committed: the reload that follows is not waited for, and its failure
  // shows in the list, not as a failed create, so a sheet that closes on
  // true never stores the same series twice.
  bool createClasses(const ClassFormModelCreate& form);

  // Changes the class alone, it and the following classes of its series, or
  // its whole series, by the form's scope; answers the rows changed. The
  // caller refreshes the list when that is above 0.
  std::int64_t updateClass(const ClassFormModelUpdate& form);

 protected:
  [[nodiscard]] bool hasSource() const override { return repository_ != nullptr; }
  Future<Page> fetchPage(const ClassesFilterModel& filter, std::int64_t offset, const ClassModel* after) override;

 private:
  std::shared_ptr<ClassesRepository> repository_;
};

// Both within the organization's scope, and dropped when nothing watches
// them: opening the timetable again starts from today and the first page.
extern const NotifierProvider<ClassesFilter> classesFilterProvider;
extern const NotifierProvider<ClassesController> classesControllerProvider;

}  // namespace klemvora
