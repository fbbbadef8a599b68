// The class sheets driven as a new user drives them: fields typed into, days
// and times picked from the pickers, a repeat chosen, "Сохранить" pressed;
// what the organization's database holds afterwards, and the toasts.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "app_fixture.h"
#include "core/presentation/dialog_layer.h"
#include "features/classes/data/classes_repository.h"
#include "features/classes/domain/usecases/create_recurring_classes_use_case.h"
#include "features/classes/presentation/controllers/classes_controller.h"
#include "features/classes/presentation/widgets/classes_create_form.h"
#include "features/classes/presentation/widgets/classes_update_form.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "platform/uuid.h"
#include "russian_locale.h"
#include "ui_support.h"

namespace klemvora {
namespace {

using namespace std::chrono;
using testing::AppFixture;
using testing::clickOutside;
using testing::pressEscape;
using testing::settle;

constexpr const char* kEqualTimes = "Занятие не может начинаться и заканчиваться в одно и то же время";

void type(Gtk::Entry& entry, const Glib::ustring& text) {
  entry.grab_focus();
  entry.set_position(-1);
  g_signal_emit_by_name(entry.gobj(), "insert-at-cursor", text.c_str());
  settle();
}

// Opens the picker from the keyboard, picks the day and takes it.
void pickDay(DatePicker& picker, Gtk::Entry& field, year_month_day day) {
  field.grab_focus();
  field.activate();
  settle();
  ASSERT_TRUE(picker.isOpen());
  picker.calendar().select_month(static_cast<unsigned>(day.month()) - 1, static_cast<int>(day.year()));
  picker.calendar().select_day(static_cast<unsigned>(day.day()));
  picker.chooseButton().clicked();
  settle();
}

void pickTime(TimePicker& picker, Gtk::Entry& field, int hour, int minute) {
  field.grab_focus();
  field.activate();
  settle();
  ASSERT_TRUE(picker.isOpen());
  picker.hours().set_value(hour);
  picker.minutes().set_value(minute);
  picker.chooseButton().clicked();
  settle();
}

// The application with one organization open in a scope of its own, as its
// pages have, and the sheets shown on the window's dialog layer.
struct SheetWorld {
  SheetWorld() {
    auto repository = fixture.container().read(systemOrganizationsRepositoryProvider);
    orgId = repository->create("Студия");
    watching = scope.listen(classesControllerProvider, [](const ClassesState&) {});
    testing::runUntil([&] { return db() != nullptr; });
  }

  [[nodiscard]] std::shared_ptr<TenantDatabase> db() {
    return loadedTenantDatabase(scope.read(currentTenantDatabaseProvider));
  }
  [[nodiscard]] std::vector<ClassEntity> rows() { return db()->classes().select("ORDER BY \"start_at\", \"id\""); }

  ClassesCreateForm& openCreate() {
    auto& form = ClassesCreateForm::show(sheet, host(), scope);
    settle();
    return form;
  }
  ClassesUpdateForm& openUpdate(const ClassModel& model) {
    auto& form = ClassesUpdateForm::show(sheet, host(), scope, model);
    settle();
    return form;
  }
  AppOverlayHost* host() { return fixture.container().read(rootNavigatorKeyProvider)->overlay; }

  bool toasted(const Glib::ustring& text) {
    for (const auto& shown : fixture.app().toastMessages()) {
      if (shown == text) return true;
    }
    return false;
  }

  void shoot(const std::string& name) {
    const char* dir = g_getenv("KV_SHOT_DIR");
    if (dir == nullptr) return;
    g_mkdir_with_parents(dir, 0755);
    settle();
    testing::savePicture(fixture.window(), std::string(dir) + "/" + name + ".png");
  }

  // A weekly series of three at 18:00-19:00 from 5 March 2024, stored
  // through the sheet as a user fills it; saved with "Сохранить", or with
  // Enter in the count, the last field.
  void addWeeklySeriesOfThree(bool enterInCount = false) {
    ClassesCreateForm& form = openCreate();
    ClassFormFields& f = form.fields();
    type(f.name().entry(), "Йога");
    pickDay(f.startDatePicker(), f.startDateField().entry(), 2024y / March / 5);
    pickTime(f.startTimePicker(), f.startTimeField().entry(), 18, 0);
    pickDay(f.endDatePicker(), f.endDateField().entry(), 2024y / March / 5);
    pickTime(f.endTimePicker(), f.endTimeField().entry(), 19, 0);
    form.repeatCount().entry().set_text("");
    type(form.repeatCount().entry(), "3");
    if (enterInCount) {
      // Enter presses the sheet's default button, which GTK clicks once its
      // pressed look has shown (a quarter of a second), not within a settle.
      form.repeatCount().entry().activate();
      testing::runUntil([&] { return !sheet.shown(); });
    } else {
      form.saveButton().clicked();
    }
    settle();
  }

  testing::RussianLocale russian;
  AppFixture fixture;
  std::string orgId;
  // Runs while a series is being stored, when set.
  std::function<void()> whileStoring;
  ProviderContainer scope{fixture.container(),
                          {overrideWith(currentOrgIdProvider, [this](Ref&) { return orgId; }),
                           overrideWith(createRecurringClassesUseCaseProvider, [this](Ref& ref) {
                             return std::make_shared<CreateRecurringClassesUseCase>(
                                 ref.watch(classesRepositoryProvider), runUuidV7Generator(), [this] {
                                   if (whileStoring) whileStoring();
                                   return currentDateTime();
                                 });
                           })}};
  Subscription watching;
  DialogHandle sheet;
};

// A weekly series of three, saved by Enter in its last field: the sheet
// closes with its toast, three classes a week apart share one series, and
// the list shows the first on its day.
TEST(ClassesCreateSheet, AWeeklySeriesOfThree) {
  SheetWorld w;
  w.scope.notifier(classesFilterProvider).set(classesFilterForDay(2024y / March / 12));
  w.addWeeklySeriesOfThree(true);
  EXPECT_FALSE(w.sheet.shown());
  EXPECT_TRUE(w.toasted(kClassesCreatedToast));
  const auto rows = w.rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].startAt, "2024-03-05T18:00:00.000");
  EXPECT_EQ(rows[1].startAt, "2024-03-12T18:00:00.000");
  EXPECT_EQ(rows[2].endAt, "2024-03-19T19:00:00.000");
  ASSERT_TRUE(rows[0].seriesId);
  EXPECT_EQ(rows[0].seriesId, rows[2].seriesId);
  EXPECT_EQ(rows[1].name, "Йога");
  settle();
  const ClassesState& list = w.scope.notifier(classesControllerProvider).state();
  ASSERT_EQ(list.items.size(), 1u);
  EXPECT_EQ(list.items[0].startAtDateRu(), "12.03.2024");
}

// An untouched sheet: start and end are equal, and the message stands under
// all four date and time fields; nothing is stored and the sheet stays.
TEST(ClassesCreateSheet, AnUntouchedSheetShowsTheEqualTimesUnderEveryTimeField) {
  SheetWorld w;
  ClassesCreateForm& form = w.openCreate();
  ClassFormFields& f = form.fields();
  EXPECT_EQ(f.startDateField().error(), "") << "no message before the first save";
  w.shoot("class-create-sheet");
  form.saveButton().clicked();
  settle();
  for (FormField* field : {&f.startDateField(), &f.startTimeField(), &f.endDateField(), &f.endTimeField()}) {
    EXPECT_EQ(field->error(), kEqualTimes);
  }
  EXPECT_EQ(f.name().error(), "Обязательно для заполнения");
  EXPECT_TRUE(w.sheet.shown());
  EXPECT_TRUE(w.rows().empty());

  // From then on every change is checked again, a pick included.
  pickTime(f.startTimePicker(), f.startTimeField().entry(), 10, 0);
  pickTime(f.endTimePicker(), f.endTimeField().entry(), 10, 0);
  pickDay(f.endDatePicker(), f.endDateField().entry(), dayOf(f.start()));
  EXPECT_EQ(f.endTimeField().error(), kEqualTimes);
  pickTime(f.endTimePicker(), f.endTimeField().entry(), 11, 0);
  EXPECT_EQ(f.startDateField().error(), "");
}

// "Не повторять" sets the count to "1" and disables it; another kind enables
// it again, still "1". The count takes digits only, with no leading zeros.
TEST(ClassesCreateSheet, TheRepeatCount) {
  SheetWorld w;
  ClassesCreateForm& form = w.openCreate();
  Gtk::Entry& count = form.repeatCount().entry();
  type(count, "5");
  EXPECT_EQ(count.get_text(), "15");
  form.repeatKind().items()[0]->clicked();  // "Не повторять"
  settle();
  EXPECT_EQ(count.get_text(), "1");
  EXPECT_FALSE(count.get_sensitive());
  form.repeatKind().items()[1]->clicked();
  settle();
  EXPECT_TRUE(count.get_sensitive());
  EXPECT_EQ(count.get_text(), "1");

  count.set_text("");
  type(count, "0a07");
  EXPECT_EQ(count.get_text(), "7");
  count.set_text("");
  count.select_region(0, 0);
  g_signal_emit_by_name(count.gobj(), "insert-at-cursor", "0a07");  // a paste arrives as one insertion
  settle();
  EXPECT_EQ(count.get_text(), "7");
}

// The list's reload fails after the series is committed: the sheet still
// reports success and closes, and the series is stored once.
TEST(ClassesCreateSheet, AFailingReloadAfterTheCommitStillReportsSuccess) {
  SheetWorld w;
  w.scope.notifier(classesFilterProvider).set(classesFilterForDay(2024y / March / 5));
  settle();
  w.db()->classes().insert(ClassesCompanion::insert("broken", "Сломано", "2024-03-05T07:00", "2024-03-05T08:00:00.000",
                                                    currentDateTime(), currentDateTime()));
  w.addWeeklySeriesOfThree();
  EXPECT_TRUE(w.toasted(kClassesCreatedToast));
  EXPECT_FALSE(w.sheet.shown());
  EXPECT_EQ(w.rows().size(), 4u);
}

// While its save runs the sheet ignores Escape and a click outside: the
// save's own outcome decides (here a failure, which keeps the sheet with
// what was entered). Once it is over, Escape closes the sheet again.
TEST(ClassesCreateSheet, ASavingSheetIgnoresEscapeAndClicksOutside) {
  SheetWorld w;
  ClassesCreateForm& form = w.openCreate();
  ClassFormFields& f = form.fields();
  type(f.name().entry(), "Йога");
  pickTime(f.endTimePicker(), f.endTimeField().entry(), 23, 59);
  bool sawSaving = false;
  w.whileStoring = [&] {
    sawSaving = form.saving();
    pressEscape(w.fixture.window());
    clickOutside(form);
    settle();
    throw std::runtime_error("disk gone");
  };
  form.saveButton().clicked();
  settle();
  EXPECT_TRUE(sawSaving);
  ASSERT_TRUE(w.sheet.shown());
  EXPECT_TRUE(w.toasted(kClassesCreateFailedToast));
  EXPECT_EQ(f.name().entry().get_text(), "Йога");
  EXPECT_TRUE(form.saveButton().get_sensitive());
  EXPECT_TRUE(w.rows().empty());

  f.name().entry().grab_focus();
  pressEscape(w.fixture.window());
  settle();
  EXPECT_FALSE(w.sheet.shown());
}

struct Series {
  ClassModel first, second, third;
};

Series storeSeries(SheetWorld& w) {
  w.addWeeklySeriesOfThree();
  const auto rows = w.rows();
  std::vector<ClassModel> models;
  for (const ClassEntity& row : rows) models.push_back(ClassModel::fromEntity(row));
  return {models.at(0), models.at(1), models.at(2)};
}

// The second class of three moved an hour later with "Это и все последующие
// занятия": the second and the third move, the first stays.
TEST(ClassesUpdateSheet, MovesTheFollowingClassesOfASeries) {
  SheetWorld w;
  const Series s = storeSeries(w);
  ClassesUpdateForm& form = w.openUpdate(s.second);
  ASSERT_NE(form.scopeButton(ClassesUpdateType::one), nullptr);
  EXPECT_TRUE(form.scopeButton(ClassesUpdateType::one)->get_active());
  w.shoot("class-update-sheet");
  ClassFormFields& f = form.fields();
  pickTime(f.startTimePicker(), f.startTimeField().entry(), 19, 0);
  pickTime(f.endTimePicker(), f.endTimeField().entry(), 20, 0);
  form.scopeButton(ClassesUpdateType::following)->set_active(true);
  form.saveButton().clicked();
  settle();
  EXPECT_TRUE(w.toasted("Занятия обновлены: 2"));
  EXPECT_FALSE(w.sheet.shown());
  const auto rows = w.rows();
  EXPECT_EQ(rows[0].startAt, "2024-03-05T18:00:00.000");
  EXPECT_EQ(rows[1].startAt, "2024-03-12T19:00:00.000");
  EXPECT_EQ(rows[2].endAt, "2024-03-19T20:00:00.000");
}

// A one-off class offers no scopes; an edit that the checks refuse shows
// its message from the first change on and stores nothing.
TEST(ClassesUpdateSheet, AOneOffClassOffersNoScopes) {
  SheetWorld w;
  ClassesCreateForm& create = w.openCreate();
  ClassFormFields& c = create.fields();
  type(c.name().entry(), "Бокс");
  pickTime(c.startTimePicker(), c.startTimeField().entry(), 10, 0);
  pickTime(c.endTimePicker(), c.endTimeField().entry(), 11, 0);
  create.repeatKind().items()[0]->clicked();
  settle();
  create.saveButton().clicked();
  settle();
  const auto rows = w.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(rows[0].seriesId);

  ClassesUpdateForm& form = w.openUpdate(ClassModel::fromEntity(rows[0]));
  EXPECT_EQ(form.scopeButton(ClassesUpdateType::one), nullptr);
  EXPECT_EQ(testing::findLabel(form, "Применить изменения к:"), nullptr);
  form.fields().name().entry().set_text("  ");
  settle();
  EXPECT_EQ(form.fields().name().error(), "Обязательно для заполнения");
  form.saveButton().clicked();
  settle();
  EXPECT_TRUE(w.sheet.shown());
  form.fields().name().entry().set_text("Кикбоксинг");
  form.saveButton().clicked();
  settle();
  EXPECT_TRUE(w.toasted("Занятия обновлены: 1"));
  EXPECT_EQ(w.rows()[0].name, "Кикбоксинг");
}

}  // namespace
}  // namespace klemvora
