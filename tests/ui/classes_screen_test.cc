// The timetable as a user meets it: the day picker and its buttons, the
// day's classes, a class beside the list or on a page of its own, its
// deletion by scope, and the sheet that adds classes. With KV_SHOT_DIR set
// it saves pictures of them.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "app_fixture.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/inline_banner.h"
#include "core/presentation/widgets/page_header.h"
#include "core/theme/app_theme.h"
#include "features/classes/data/classes_repository.h"
#include "features/classes/presentation/controllers/selected_class_id.h"
#include "features/classes/presentation/screens/classes_screen.h"
#include "features/classes/presentation/widgets/class_detail_view.h"
#include "features/classes/presentation/widgets/classes_create_form.h"
#include "features/classes/presentation/widgets/classes_list_widget.h"
#include "features/classes/presentation/widgets/classes_update_form.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "russian_locale.h"
#include "ui_support.h"

namespace klemvora {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using testing::AppFixture;
using testing::findLabel;
using testing::findMapped;
using testing::runUntil;
using testing::settle;

// The clock reading is turned into local time before it is cut to a day, so close to midnight this
// is the day on the wall calendar rather than the UTC one. The clock is read anew at each call.
year_month_day today() { return dayOf(dates::toLocal(time_point_cast<microseconds>(system_clock::now()))); }

std::string isoDay(year_month_day day) {
  // Ten characters and the closing zero fit in the 16 bytes. Month and day are padded to two
  // digits, so 5 March 2024 gives "2024-03-05", the date part of the stored times.
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return text;
}

// One organization in a window of the given width. The constructor stores the organization but
// opens no page: `enter()` or `open()` has to come before `seed()`, and `open()` before anything
// that goes through `screen`.
struct ClassesPage {
  explicit ClassesPage(int width = 1280) : fixture(width, 720) {
    orgId = fixture.container().read(systemOrganizationsRepositoryProvider)->create("Студия");
  }

  ProviderContainer* scope() { return testing::organizationScope(fixture); }
  // Null while the organization's scope does not exist yet or its database is still loading, which
  // is why `enter()` and `open()` poll it. `seed()` uses the result unchecked and relies on that
  // wait.
  std::shared_ptr<TenantDatabase> database() {
    ProviderContainer* s = scope();
    return s == nullptr ? nullptr : loadedTenantDatabase(s->read(currentTenantDatabaseProvider));
  }

  // The organization's dashboard, with its database open.
  void enter() {
    // Stops short of the classes page, so a test can seed rows first and then see what the very
    // first load of the list brings.
    fixture.go("/organization/" + orgId);
    EXPECT_TRUE(runUntil([&] { return database() != nullptr; }));
  }

  ClassesScreen& open() {
    fixture.go("/organization/" + orgId + "/classes");
    // Both are awaited, since the screen may be mapped before the database is there. `screen` is
    // set right after, because `waitForList()` reads through it.
    EXPECT_TRUE(runUntil([&] { return findMapped<ClassesScreen>(fixture) != nullptr && database() != nullptr; }));
    screen = findMapped<ClassesScreen>(fixture);
    waitForList();
    return *screen;
  }

  // A class written straight to the database, at `hour`:00 to `hour`:45 of `day`.
  std::string seed(const std::string& name, year_month_day day, int hour,
                   std::optional<std::string> seriesId = std::nullopt, const std::string& description = "") {
    // Built from name, day and hour, as in "Бокс-2024-03-05-9", so two seeds in one test must
    // differ in at least one of them. The hour is not padded here, unlike in the times below.
    const std::string id = name + "-" + isoDay(day) + "-" + std::to_string(hour);
    char start[32];
    char end[32];
    // The same shape the sheets store: day 2024-03-05 and hour 7 give "2024-03-05T07:00:00.000",
    // 23 characters, well within the 32 bytes.
    std::snprintf(start, sizeof start, "%sT%02d:00:00.000", isoDay(day).c_str(), hour);
    std::snprintf(end, sizeof end, "%sT%02d:45:00.000", isoDay(day).c_str(), hour);
    // The insert goes past the sheet and its controller, so tests that seed with the page already
    // open call `reload()` before they look at the rows.
    database()->classes().insert(ClassesCompanion::insert(id, name, start, end, currentDateTime(), currentDateTime(),
                                                          description, seriesId));
    return id;
  }
  void reload() {
    (void)screen->listDetail().list().refresh();
    waitForList();
  }

  // Waits on the loading flag of the list's state, then settles so that the widgets catch up with
  // the state. It is called after every step that makes the list load again, before rows are read.
  void waitForList() {
    EXPECT_TRUE(runUntil([&] { return !screen->listDetail().state().isLoading; }));
    settle();
  }
  // Taken from the list's state and in its order, not from the labels on screen, so an index here
  // matches the one in `state().items`.
  std::vector<std::string> rowTitles() {
    std::vector<std::string> titles;
    for (const ClassModel& model : screen->listDetail().state().items) titles.push_back(model.name);
    return titles;
  }
  bool shows(const Glib::ustring& text) { return findLabel(fixture.app(), text) != nullptr; }
  // Compares the whole text, so the count inside a message such as "Занятий удалено: 3" is checked
  // along with the wording.
  bool toasted(const Glib::ustring& text) {
    for (const auto& shown : fixture.app().toastMessages()) {
      if (shown == text) return true;
    }
    return false;
  }
  // Looked up afresh at each call and limited to mapped views, so null means that no detail is on
  // screen, whether it was closed or not opened yet.
  ClassDetailView* detail() { return findMapped<ClassDetailView>(fixture); }
  // Finds an open dialog by its type. The mapped check keeps one that is hidden but not yet
  // destroyed from counting, so tests can wait for non-null after opening and for null after
  // closing.
  template <class W>
  W* dialog() {
    return dynamic_cast<W*>(testing::findWidget(
        fixture.app(), [](Gtk::Widget& w) { return dynamic_cast<W*>(&w) != nullptr && w.get_mapped(); }));
  }
  // Opens the class of row `index` as a tap does, and waits for its page.
  ClassDetailView& tap(std::size_t index) {
    // `at()` throws for a row that is not there. The wait includes the delete button because a
    // detail can stand without one, as a deleted class's does, and `askToDelete()` presses it
    // unchecked.
    screen->listDetail().rows().at(index)->activateTile();
    EXPECT_TRUE(runUntil([&] { return detail() != nullptr && detail()->deleteButton() != nullptr; }));
    return *detail();
  }
  // Needs a detail on screen with its delete button, which `tap()` waits for. The reference holds
  // as long as the dialog lives, so after a cancel it has to be asked for again.
  ClassDeleteDialog& askToDelete() {
    detail()->deleteButton()->clicked();
    EXPECT_TRUE(runUntil([&] { return dialog<ClassDeleteDialog>() != nullptr; }));
    return *dialog<ClassDeleteDialog>();
  }
  std::optional<std::string> selected() { return scope()->read(selectedClassIdProvider); }

  void shoot(const std::string& name) {
    const char* dir = g_getenv("KV_SHOT_DIR");
    // Ordinary runs leave here and skip the wait below, whose condition is never true: it simply
    // keeps the main loop turning for the full 600 ms.
    if (dir == nullptr) return;
    g_mkdir_with_parents(dir, 0755);
    // A dialog that has just opened is still fading in.
    runUntil([] { return false; }, 600ms);
    settle();
    testing::savePicture(fixture.window(), std::string(dir) + "/" + name + ".png");
  }

  // Before the window: the calendar takes its month and day names when made.
  testing::RussianLocale russian;
  // Members are made in this order and destroyed in reverse, so the Russian locale is set before
  // the application starts and stays until it is gone.
  AppFixture fixture;
  std::string orgId;
  // Not owned: it points into the application's widget tree and is null until `open()` fills it.
  ClassesScreen* screen = nullptr;
};

// Goes through the picker as a user does, from opening it in the field to the choose button. A
// failed ASSERT leaves just this helper; the calling test runs on.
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

// Add a weekly series of three through "Добавить занятия", find the second a
// week later with the next-day button, step back and forth to the same list,
// then delete the whole series from the second class with "Все занятия".
TEST(ClassesPage, AWeeklySeriesStepsByDayAndGoesWhole) {
  ClassesPage page;
  ClassesScreen& screen = page.open();
  // A bare model at today's midnight, used for its own date text, so the field is compared with
  // the format the classes themselves use (day.month.year, as in 12.03.2024).
  ClassModel atToday;
  atToday.startAt = dates::LocalTime{local_days{today()}};
  EXPECT_EQ(screen.filterForm().dateField().get_text(), atToday.startAtDateRu());
  EXPECT_TRUE(page.shows(kNoClassesText));

  screen.addButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<ClassesCreateForm>() != nullptr; }));
  ClassesCreateForm& form = *page.dialog<ClassesCreateForm>();
  form.fields().name().entry().set_text("Йога");
  pickTime(form.fields().startTimePicker(), form.fields().startTimeField().entry(), 10, 0);
  pickTime(form.fields().endTimePicker(), form.fields().endTimeField().entry(), 11, 30);
  // Dates and repeat kind stay as the sheet offers them: today and weekly. Three classes therefore
  // fall on today, today + 7 and today + 14 days.
  form.repeatCount().entry().set_text("3");
  page.shoot("classes-create-sheet");
  form.saveButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<ClassesCreateForm>() == nullptr; }));
  EXPECT_TRUE(page.toasted(kClassesCreatedToast));
  page.waitForList();
  ASSERT_EQ(page.rowTitles(), std::vector<std::string>{"Йога"});
  EXPECT_NE(findLabel(*screen.listDetail().rows()[0], "10:00"), nullptr) << "the start leads the row";

  // The clicks follow each other without waiting for the loads between; after the sixth the list
  // has to settle on today + 6, one day short of the second class.
  for (int i = 0; i < 6; ++i) screen.filterForm().nextButton().clicked();
  page.waitForList();
  EXPECT_TRUE(page.rowTitles().empty()) << "six days on: no class";
  screen.filterForm().nextButton().clicked();
  page.waitForList();
  ASSERT_EQ(page.rowTitles(), std::vector<std::string>{"Йога"});
  // All three classes bear the same name, so the id is what proves that stepping back and forth
  // returns to this very class.
  const std::string second = screen.listDetail().state().items[0].id;
  screen.filterForm().previousButton().clicked();
  screen.filterForm().nextButton().clicked();
  page.waitForList();
  ASSERT_EQ(page.rowTitles(), std::vector<std::string>{"Йога"});
  EXPECT_EQ(screen.listDetail().state().items[0].id, second);

  ClassDetailView& detail = page.tap(0);
  EXPECT_EQ(detail.header().backButton(), nullptr) << "beside the list at 1280";
  EXPECT_TRUE(screen.listDetail().rows()[0]->selected());
  ClassDeleteDialog& dialog = page.askToDelete();
  ASSERT_NE(dialog.scopeButton(ClassesUpdateType::all), nullptr);
  EXPECT_TRUE(dialog.scopeButton(ClassesUpdateType::one)->get_active()) << "this class alone first";
  page.shoot("classes-delete-dialog");
  // Asked from the second class, "all" also takes the first, hence 3 in the toast; "following"
  // would have left the first and reported 2.
  dialog.scopeButton(ClassesUpdateType::all)->set_active(true);
  dialog.deleteButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.toasted("Занятий удалено: 3"); }));
  ASSERT_TRUE(runUntil([&] { return page.shows("Выберите занятие, чтобы увидеть детали"); }));
  page.waitForList();
  EXPECT_TRUE(page.rowTitles().empty());
  // A delete marks rows instead of removing them, so the check counts the unmarked ones; a plain
  // count would still find the three.
  EXPECT_EQ(page.database()->classes().select("WHERE \"is_deleted\" = 0").size(), 0u);
}

// The timetable opens on today: the first load asks for today's bounds,
// never for the whole timetable.
TEST(ClassesPage, OpensOnToday) {
  ClassesPage page;
  // Not `open()` yet: the three rows must exist before the list's first load. They share the hour
  // 10:00, so the day alone tells them apart.
  page.enter();
  (void)page.seed("Вчерашнее", addDays(today(), -1), 10);
  (void)page.seed("Сегодняшнее", today(), 10);
  (void)page.seed("Завтрашнее", addDays(today(), 1), 10);
  ClassesScreen& screen = page.open();
  EXPECT_EQ(page.rowTitles(), std::vector<std::string>{"Сегодняшнее"});
  EXPECT_EQ(screen.listDetail().state().filter, classesFilterForDay(today()));
}

// A class deleted while shown turns into the banner without actions; its
// visits stay one tap away. A description shows only when there is one.
TEST(ClassDetail, ADeletedClassShowsTheBannerAndNoActions) {
  ClassesPage page;
  page.open();
  const std::string id = page.seed("Пилатес", today(), 9, std::nullopt, "Коврики свои");
  (void)page.seed("Бокс", today(), 12);
  page.reload();
  page.tap(0);
  EXPECT_TRUE(page.shows("Коврики свои"));
  EXPECT_TRUE(page.shows("Описание"));
  page.tap(1);
  EXPECT_FALSE(page.shows("Описание"));
  page.tap(0);

  // Deleted through the repository, not the dialog, so the open detail has to notice the change by
  // itself. The 1 is the number of classes deleted.
  ASSERT_EQ(page.scope()->read(classesRepositoryProvider)->softDeleteById(id), 1);
  ASSERT_TRUE(runUntil([&] { return findMapped<InlineBanner>(page.fixture) != nullptr; }));
  EXPECT_EQ(findMapped<InlineBanner>(page.fixture)->message(), "Занятие удалено.");
  EXPECT_EQ(page.detail()->deleteButton(), nullptr);
  EXPECT_EQ(page.detail()->editButton(), nullptr);
  EXPECT_TRUE(page.shows("Посетители"));
}

// A delete that raises leaves the dialog open and usable, with its scope;
// the next try deletes. A one-off class's dialog offers no scope.
TEST(ClassDetail, ARaisingDeleteLeavesTheDialogUsable) {
  ClassesPage page;
  page.open();
  (void)page.seed("Растяжка", today(), 8, "series-1");
  (void)page.seed("Растяжка", addDays(today(), 7), 8, "series-1");
  (void)page.seed("Бокс", today(), 12);
  page.reload();

  page.tap(1);
  EXPECT_EQ(page.askToDelete().scopeButton(ClassesUpdateType::one), nullptr) << "a one-off class has no scope";
  page.dialog<ClassDeleteDialog>()->cancelButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<ClassDeleteDialog>() == nullptr; }));

  page.tap(0);
  ClassDeleteDialog& dialog = page.askToDelete();
  dialog.scopeButton(ClassesUpdateType::following)->set_active(true);
  // Deleting is an UPDATE that marks the row, so this trigger makes it raise. Being TEMP, it
  // belongs to this connection and has to be created on the one the page uses.
  page.database()->execute(
      "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON classes BEGIN SELECT RAISE(ABORT, 'disk gone'); END");
  dialog.deleteButton().clicked();
  settle();
  // The address is compared, so a dialog closed and opened anew would not pass.
  ASSERT_EQ(page.dialog<ClassDeleteDialog>(), &dialog) << "the dialog stays";
  EXPECT_TRUE(page.toasted(kClassesDeleteFailedToast));
  EXPECT_FALSE(dialog.busy());
  EXPECT_TRUE(dialog.deleteButton().get_sensitive());
  EXPECT_TRUE(dialog.cancelButton().get_sensitive());
  EXPECT_TRUE(dialog.scopeButton(ClassesUpdateType::following)->get_active());

  page.database()->execute("DROP TRIGGER refuse");
  dialog.deleteButton().clicked();
  // Today's class and the one a week later share "series-1", which makes 2; "Бокс" has no series
  // and stays.
  ASSERT_TRUE(runUntil([&] { return page.toasted("Занятий удалено: 2"); }));
  page.waitForList();
  EXPECT_EQ(page.rowTitles(), std::vector<std::string>{"Бокс"});
}

class ClassesWidth : public ::testing::TestWithParam<int> {};

// Beside the list at 1200 and on a page of its own at 1199, with its back
// button; after the delete the pane shows the placeholder, or the page
// closes back to the reloaded list.
TEST_P(ClassesWidth, TheDetailBesideOrAloneClosesAfterTheDelete) {
  const int width = GetParam();
  // Gives false for 1199 and true for 1200; the checks below take their expected side from it.
  const bool wide = width > 1199;
  ClassesPage page(width);
  page.open();
  (void)page.seed("Танцы", today(), 18);
  page.reload();
  ClassDetailView& detail = page.tap(0);
  EXPECT_EQ(page.screen->get_mapped(), wide);
  EXPECT_EQ(detail.header().backButton() != nullptr, !wide);
  // In the narrow window the detail is an anonymous page pushed above the classes route; in the
  // wide one it opens within the route, so the top page does not change.
  EXPECT_EQ(page.fixture.router().top().kind, wide ? Page::Kind::route : Page::Kind::anonymous);
  page.askToDelete().deleteButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.toasted("Занятий удалено: 1"); }));
  ASSERT_TRUE(runUntil([&] { return page.detail() == nullptr; }));
  EXPECT_TRUE(page.screen->get_mapped());
  EXPECT_EQ(page.fixture.router().top().kind, Page::Kind::route);
  page.waitForList();
  EXPECT_TRUE(page.rowTitles().empty());
  EXPECT_EQ(page.shows("Выберите занятие, чтобы увидеть детали"), wide);
}

// gtest allows only letters, digits and underscores in these names, hence "Width1199".
INSTANTIATE_TEST_SUITE_P(Widths, ClassesWidth, ::testing::Values(1199, 1200),
                         [](const auto& info) { return "Width" + std::to_string(info.param); });

// Narrowing the window while a class is selected clears the selection;
// widening it again shows the placeholder.
TEST(ClassesPage, NarrowingClearsTheSelection) {
  ClassesPage page;
  page.open();
  (void)page.seed("Йога", today(), 7);
  page.reload();
  page.tap(0);
  ASSERT_TRUE(page.selected().has_value());
  // 1000 is below the 1200 needed for two panes. The detail must vanish rather than move to a page
  // of its own, and widening must not bring the class back.
  page.fixture.window().resize(1000, 720);
  ASSERT_TRUE(runUntil([&] { return !page.selected().has_value(); }));
  EXPECT_EQ(page.detail(), nullptr);
  EXPECT_FALSE(page.screen->listDetail().rows()[0]->selected());
  page.fixture.window().resize(1280, 720);
  ASSERT_TRUE(runUntil([&] { return page.shows("Выберите занятие, чтобы увидеть детали"); }));
}

// The list of the sheets that pick a class: the shown day's rows, the
// selection, and the tapped class handed over.
TEST(ClassesListWidget, ShowsTheDayAndHandsOverTheTappedClass) {
  ClassesPage page;
  ClassesScreen& screen = page.open();
  (void)page.seed("Йога", today(), 7);
  const std::string boxing = page.seed("Бокс", today(), 9);
  page.reload();
  std::optional<ClassModel> tapped;
  // The widget reads the same scope as the page and so follows the page's day, which is how the
  // next-day button further down empties it. Rows stand by start time: "Йога" at 7 is row 0,
  // "Бокс" at 9 is row 1.
  ClassesListWidget list(*page.scope(), boxing, [&](const ClassModel& model) { tapped = model; });
  settle();
  ASSERT_EQ(list.rows().size(), 2u);
  EXPECT_FALSE(list.rows()[0]->selected());
  EXPECT_TRUE(list.rows()[1]->selected());
  list.rows()[0]->activateTile();
  ASSERT_TRUE(tapped.has_value());
  EXPECT_EQ(tapped->name, "Йога");
  screen.filterForm().nextButton().clicked();
  ASSERT_TRUE(runUntil([&] {
    return list.rows().empty() && testing::findWidget(list, [](Gtk::Widget& w) {
             auto* label = dynamic_cast<Gtk::Label*>(&w);
             return label != nullptr && label->get_text() == kNoClassesText;
           }) != nullptr;
  }));
}

// Pictures of the timetable with a class, light and dark, wide and narrow.
class ClassesLooks : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(ClassesLooks, TimetableWithDetail) {
  if (g_getenv("KV_SHOT_DIR") == nullptr) GTEST_SKIP() << "pictures only";
  const auto [width, dark] = GetParam();
  ClassesPage page(width);
  AppTheme::apply(dark ? Brightness::dark : Brightness::light);
  ClassesScreen& screen = page.open();
  (void)page.seed("Утренняя йога", today(), 8, "s", "Для начинающих, коврики выдаём");
  (void)page.seed("Бокс", today(), 10);
  (void)page.seed("Пилатес", today(), 12);
  (void)page.seed("Танцы", today(), 19);
  page.reload();
  page.tap(0);
  const std::string suffix = std::string(dark ? "dark-" : "light-") + std::to_string(width);
  page.shoot("classes-" + suffix);
  page.detail()->editButton()->clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<ClassesUpdateForm>() != nullptr; }));
  page.shoot("classes-edit-" + suffix);
  page.dialog<ClassesUpdateForm>()->cancelButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<ClassesUpdateForm>() == nullptr; }));
  page.askToDelete();
  page.shoot("classes-delete-" + suffix);
  page.dialog<ClassDeleteDialog>()->cancelButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<ClassDeleteDialog>() == nullptr; }));
  // At 800 the detail covers the list, so it is closed by its back button before the day field is
  // used. At 1280 both are in view and there is no back button.
  if (width <= 1199) {
    page.detail()->header().backButton()->clicked();
    ASSERT_TRUE(runUntil([&] { return page.detail() == nullptr; }));
  }
  screen.filterForm().dateField().activate();
  ASSERT_TRUE(runUntil([&] { return screen.filterForm().picker().isOpen(); }));
  page.shoot("classes-picker-" + suffix);
  screen.filterForm().picker().dismiss();
  settle();
  screen.addButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<ClassesCreateForm>() != nullptr; }));
  page.shoot("classes-create-" + suffix);
  ClassFormFields& fields = page.dialog<ClassesCreateForm>()->fields();
  fields.startTimeField().entry().activate();
  ASSERT_TRUE(runUntil([&] { return fields.startTimePicker().isOpen(); }));
  page.shoot("classes-create-time-" + suffix);
  fields.startTimePicker().dismiss();
  // The theme is set by a static call, not on the page, so light is put back for the tests that
  // follow.
  AppTheme::apply(Brightness::light);
}

// Two widths by two themes give four runs, named like "1280Dark" and "800Light".
INSTANTIATE_TEST_SUITE_P(Looks, ClassesLooks, ::testing::Combine(::testing::Values(1280, 800), ::testing::Bool()),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "Dark" : "Light");
                         });

}  // namespace
}  // namespace klemvora
