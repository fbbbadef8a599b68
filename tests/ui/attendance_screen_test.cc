// The visits pages and the check-in as a new user meets them: ticking
// visitors of a class and saving, the visits list with its filter (also
// opened from a student's or a class's link), a visit's page beside the list
// or on its own, and its removal. With KV_SHOT_DIR set it saves pictures.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <string>

#include "app_fixture.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/confirm_dialog.h"
#include "core/presentation/widgets/page_header.h"
#include "core/theme/app_theme.h"
#include "features/attendance/presentation/screens/attendance_screen.h"
#include "features/attendance/presentation/widgets/attended_class_detail_view.h"
#include "features/attendance/presentation/widgets/attended_classes_filter_form.h"
#include "features/attendance/presentation/widgets/select_class_form.h"
#include "features/attendance/presentation/widgets/visitor_check_in_form.h"
#include "features/classes/domain/class_time_text.h"
#include "features/classes/presentation/widgets/class_detail_view.h"
#include "features/classes/presentation/widgets/classes_filter_form.h"
#include "features/classes/presentation/widgets/classes_list_widget.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "support/param_names.h"
#include "ui_support.h"

namespace klemvora {
namespace {

using namespace std::chrono;
using testing::findLabel;
using testing::findMapped;
using testing::runUntil;
using testing::settle;

const DateTime kWritten{seconds(1'709'000'000)};

struct AttendancePage {
  explicit AttendancePage(int width = 1280) : fixture(width, 720) {
    orgId = fixture.container().read(systemOrganizationsRepositoryProvider)->create("Студия");
    fixture.go("/organization/" + orgId);
    EXPECT_TRUE(runUntil([&] { return db() != nullptr; }));
  }
  // A sheet closed at the end of a test is destroyed on the next turn of the
  // loop, which must come while its organization's scope still exists.
  ~AttendancePage() { settle(); }

  ProviderContainer* orgScope() { return testing::organizationScope(fixture); }
  std::shared_ptr<TenantDatabase> db() {
    ProviderContainer* s = orgScope();
    return s == nullptr ? nullptr : loadedTenantDatabase(s->read(currentTenantDatabaseProvider));
  }

  // --- the organization's data, written as the other screens write it
  void student(const std::string& id, const std::string& first, const std::string& last, StudentGender gender) {
    (void)db()->students().insert(StudentsCompanion::insert(id, first, kWritten, kWritten, std::optional(last),
                                                            std::nullopt, gender.value(), std::nullopt,
                                                            std::nullopt, false));
  }
  void ticket(const std::string& id, const std::string& name, std::int64_t total,
              std::optional<year_month_day> lastDay = std::nullopt) {
    std::optional<DateTime> last;
    if (lastDay) last = toDateTime(DateTimeNormalization::atEndOfDay(*lastDay));
    (void)db()->tickets().insert(TicketsCompanion::insert(
        id, name, 1000, 0, toDateTime(DateTimeNormalization::atStartOfDay(2024y / March / 1)), kWritten, kWritten,
        1000, total, last, false));
  }
  void link(const std::string& studentId, const std::string& ticketId) {
    (void)db()->ticketStudents().insert(TicketStudentsCompanion::insert(
        "link-" + studentId + ticketId, kWritten, kWritten, std::optional(studentId), std::optional(ticketId), false));
  }
  ClassModel classAt(const std::string& id, const std::string& name, year_month_day day, int hour = 18) {
    const dates::LocalTime start = dates::LocalTime{local_days{day}} + hours{hour};
    (void)db()->classes().insert(ClassesCompanion::insert(id, name, formatClassTime(start),
                                                          formatClassTime(start + hours{1}), kWritten, kWritten,
                                                          std::string(), std::nullopt, false));
    ClassModel model;
    model.id = id;
    model.name = name;
    model.startAt = start;
    model.endAt = start + hours{1};
    return model;
  }
  void visit(const std::string& id, const std::string& classId, const std::string& studentId,
             const std::string& ticketId) {
    const ClassEntity c = db()->classes().select("WHERE \"id\" = ?", {classId}).at(0);
    (void)db()->attendedClasses().insert(AttendedClassesCompanion::insert(
        id, c.startAt, c.name, "Абонемент " + ticketId, classId, ticketId, studentId, kWritten, kWritten, false));
  }

  // Анна (shares the 10-class ticket "t10" with Борис, and has an unlimited
  // one) and Борис, with three visits on t10 before the class "Йога" of
  // 5 March 2024, 18:00.
  ClassModel seedSharedTicket() {
    student("anna", "Анна", "Иванова", StudentGender::female);
    student("boris", "Борис", "Петров", StudentGender::male);
    ticket("t10", "Десять занятий", 10, 2024y / March / 31);
    ticket("tfree", "Безлимит", 0);
    link("anna", "t10");
    link("boris", "t10");
    link("anna", "tfree");
    for (int day = 1; day <= 3; ++day) {
      const std::string id = "before" + std::to_string(day);
      classAt(id, "Растяжка", 2024y / March / day);
      visit("v" + id, id, day == 2 ? "boris" : "anna", "t10");
    }
    return classAt("yoga", "Йога", 2024y / March / 5);
  }

  AttendanceScreen& open(const std::string& query = "") {
    fixture.go("/organization/" + orgId + "/attendance" + query);
    EXPECT_TRUE(runUntil([&] { return find() != nullptr; }));
    screen = find();
    waitForList();
    return *screen;
  }
  AttendanceScreen* find() {
    return dynamic_cast<AttendanceScreen*>(testing::findWidget(
        fixture.app(), [](Gtk::Widget& w) { return dynamic_cast<AttendanceScreen*>(&w) != nullptr; }));
  }
  void waitForList() {
    settle();
    EXPECT_TRUE(runUntil([&] { return !screen->listDetail().state().isLoading; }));
    settle();
  }
  std::vector<std::string> rowIds() {
    std::vector<std::string> ids;
    for (const AttendedClassModel& visit : screen->listDetail().state().items) ids.push_back(visit.id);
    return ids;
  }
  AttendedClassDetailView* detail() { return findMapped<AttendedClassDetailView>(fixture); }
  template <class W>
  W* dialog() {
    return dynamic_cast<W*>(testing::findWidget(
        fixture.app(), [](Gtk::Widget& w) { return dynamic_cast<W*>(&w) != nullptr && w.get_mapped(); }));
  }
  bool toasted(const Glib::ustring& text) {
    for (const auto& shown : fixture.app().toastMessages()) {
      if (shown == text) return true;
    }
    return false;
  }
  VisitorCheckInForm& checkIn(const ClassModel& classModel) {
    auto& form = VisitorCheckInForm::show(screen->dialog(), screen->scope(), classModel);
    EXPECT_TRUE(runUntil([&] { return !form.loading(); }));
    settle();
    return form;
  }
  void shoot(const std::string& name) {
    const char* dir = g_getenv("KV_SHOT_DIR");
    if (dir == nullptr) return;
    g_mkdir_with_parents(dir, 0755);
    runUntil([] { return false; }, 600ms);
    settle();
    testing::savePicture(fixture.window(), std::string(dir) + "/" + name + ".png");
  }

  testing::AppFixture fixture;
  std::string orgId;
  AttendanceScreen* screen = nullptr;
};

std::string accessibleDescription(Gtk::Widget& widget) {
  auto accessible = widget.get_accessible();
  return accessible ? accessible->get_description().raw() : std::string();
}

void tick(const VisitorCheckInForm::Row& row, bool value) {
  row.check->set_active(value);
  settle();
}

// Two students share a ticket used 3 times out of 10: a tick shows 4 of 10
// on both rows and allows the save; taking it back forbids it again; the
// ticked student's other ticket cannot be ticked. Saving both stores their
// visits, says so, closes the sheet and lists them on the screen it was
// opened over, which lists that class's visits under a filter of its own.
TEST(CheckIn, TickSharedTicketSaveAndSeeTheVisits) {
  AttendancePage page;
  const ClassModel yoga = page.seedSharedTicket();
  page.open("?classId=yoga");
  ASSERT_TRUE(page.screen->ownsScope());
  ASSERT_EQ(page.rowIds().size(), 0u);
  VisitorCheckInForm& form = page.checkIn(yoga);
  const auto& rows = form.rows();
  ASSERT_EQ(rows.size(), 3u);
  // Анна's two tickets, the one ending first first, then Борис.
  EXPECT_EQ(accessibleName(*rows[0].check), "Анна Иванова, Десять занятий");
  EXPECT_EQ(accessibleName(*rows[1].check), "Анна Иванова, Безлимит");
  EXPECT_EQ(accessibleName(*rows[2].check), "Борис Петров, Десять занятий");
  EXPECT_EQ(rows[0].visits->get_text(), "Посещено занятий: 3 из 10");
  EXPECT_EQ(rows[1].validity->get_text(), "Действителен с 01.03.2024 по ∞");
  EXPECT_EQ(rows[1].visits->get_text(), "Посещено занятий: 0 из ∞");
  // Speech reads the sign as a symbol: the bus has it in words.
  EXPECT_EQ(accessibleName(*rows[1].validity), "Действителен с 01.03.2024 бессрочно");
  EXPECT_EQ(accessibleName(*rows[1].visits), "Посещено занятий: 0 из неограниченного количества");
  EXPECT_EQ(rows[1].check->get_accessible()->get_description(),
            "Абонемент: Безлимит. Действителен с 01.03.2024 бессрочно. Посещено занятий: 0 из неограниченного "
            "количества");
  EXPECT_EQ(accessibleName(*rows[0].visits), "Посещено занятий: 3 из 10");
  EXPECT_TRUE(form.saveButton().get_visible());
  EXPECT_FALSE(form.saveButton().get_sensitive());

  tick(rows[0], true);
  EXPECT_EQ(rows[0].visits->get_text(), "Посещено занятий: 4 из 10");
  EXPECT_EQ(rows[2].visits->get_text(), "Посещено занятий: 4 из 10");
  EXPECT_TRUE(form.saveButton().get_sensitive());
  EXPECT_FALSE(rows[1].check->get_sensitive()) << "a second ticket of a ticked student";
  EXPECT_TRUE(rows[0].check->get_style_context()->has_class(kCheckInChangedClass));
  EXPECT_FALSE(rows[2].check->get_style_context()->has_class(kCheckInChangedClass));

  tick(rows[0], false);
  EXPECT_FALSE(form.saveButton().get_sensitive()) << "nothing differs from what is stored";
  EXPECT_EQ(rows[2].visits->get_text(), "Посещено занятий: 3 из 10");
  EXPECT_TRUE(rows[1].check->get_sensitive());

  tick(rows[0], true);
  tick(rows[2], true);
  EXPECT_EQ(rows[0].visits->get_text(), "Посещено занятий: 4 из 10") << "one class counts once";
  // Enter on the row just ticked saves, as Enter in any sheet presses its
  // main action.
  auto& window = testing::require(dynamic_cast<Gtk::Window*>(form.get_toplevel()), "the window");
  EXPECT_EQ(window.get_default_widget(), &form.saveButton());
  rows[2].check->grab_focus();
  ASSERT_TRUE(window.activate_default());
  ASSERT_TRUE(runUntil([&] { return page.toasted(kCheckInSavedToast); }));
  ASSERT_TRUE(runUntil([&] { return page.dialog<VisitorCheckInForm>() == nullptr; }));
  page.waitForList();
  ASSERT_EQ(page.rowIds().size(), 2u);
  EXPECT_EQ(page.screen->listDetail().state().items[0].className, "Йога");
  EXPECT_EQ(page.screen->listDetail().state().items[1].className, "Йога");
  EXPECT_EQ(page.db()->attendedClasses().select("WHERE \"class_id\" = 'yoga'", {}).size(), 2u);
}

// A day no ticket covers: the text, and nothing to save.
TEST(CheckIn, NoValidTicketOnTheDay) {
  AttendancePage page;
  (void)page.seedSharedTicket();
  const ClassModel early = page.classAt("feb", "Йога", 2024y / February / 20);
  page.open();
  VisitorCheckInForm& form = page.checkIn(early);
  EXPECT_EQ(form.stateText(), "Нет активных абонементов на эту дату");
  EXPECT_TRUE(form.rows().empty());
  EXPECT_FALSE(form.saveButton().get_sensitive());
  form.cancelButton().clicked();
  EXPECT_TRUE(runUntil([&] { return page.dialog<VisitorCheckInForm>() == nullptr; }));
}

// 60 rows: the first 50, and the rest once the list is scrolled to within
// 200 pixels of its end.
TEST(CheckIn, ScrollingNearTheEndLoadsTheNextRows) {
  AttendancePage page;
  const ClassModel yoga = page.seedSharedTicket();
  page.db()->transaction([&] {
    for (int i = 0; i < 57; ++i) {
      const std::string id = "s" + std::to_string(100 + i);
      page.student(id, "Ученик" + std::to_string(100 + i), "Тестов", StudentGender::unknown);
      page.link(id, "tfree");
    }
  });
  page.open();
  VisitorCheckInForm& form = page.checkIn(yoga);
  ASSERT_EQ(form.rows().size(), 50u);
  auto adjustment = form.scroller().get_vadjustment();
  adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size() - 250);
  settle();
  EXPECT_EQ(form.rows().size(), 50u) << "250 pixels from the end";
  adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size() - 190);
  EXPECT_TRUE(runUntil([&] { return form.rows().size() == 60u; }));
}

// Rows name the student as "Студентка" or "Студент".
TEST(VisitsList, RowsNameTheVisitor) {
  AttendancePage page;
  (void)page.seedSharedTicket();
  page.open();
  const auto& tiles = page.screen->listDetail().rows();
  ASSERT_EQ(tiles.size(), 3u);
  // The latest class first: 3 March (Анна), 2 March (Борис).
  EXPECT_EQ(accessibleName(*tiles[0]), "Растяжка");
  EXPECT_NE(accessibleDescription(*tiles[0]).find("Студентка: Анна Иванова"), std::string::npos);
  EXPECT_NE(accessibleDescription(*tiles[0]).find("Начало занятия: 03.03.2024 18:00"), std::string::npos);
  EXPECT_NE(accessibleDescription(*tiles[1]).find("Студент: Борис Петров"), std::string::npos);
  EXPECT_NE(accessibleDescription(*tiles[1]).find("Абонемент: Абонемент t10"), std::string::npos);
}

struct LinkCase {
  const char* name;
  const char* query;
  const char* fieldText;
  std::vector<std::string> listed;
};

class VisitsLink : public ::testing::TestWithParam<LinkCase> {};

// A link opens the list filtered, the card open with the name in its field,
// and the address bare after the first frame; "Сбросить фильтры" lists all.
TEST_P(VisitsLink, OpensFilteredOnce) {
  AttendancePage page;
  (void)page.seedSharedTicket();
  AttendanceScreen& screen = page.open(GetParam().query);
  EXPECT_TRUE(screen.ownsScope());
  EXPECT_TRUE(runUntil([&] { return page.fixture.router().location().uri() == "/organization/" + page.orgId + "/attendance"; }));
  EXPECT_EQ(page.find(), &screen) << "the same screen, with its filter";
  page.waitForList();
  EXPECT_EQ(page.rowIds(), GetParam().listed);
  EXPECT_TRUE(screen.filterCard().get_expanded());
  AttendedClassesFilterForm& card = screen.filterCard();
  ASSERT_TRUE(runUntil([&] {
    return card.studentField().entry().get_text() + card.classField().entry().get_text() == GetParam().fieldText;
  }));
  if (!std::string(GetParam().fieldText).empty()) {
    FilterPickerField& filled = card.studentField().entry().get_text().empty() ? card.classField() : card.studentField();
    EXPECT_TRUE(filled.clearButton().get_visible());
  } else {
    EXPECT_FALSE(card.studentField().clearButton().get_visible()) << "an unknown id leaves the field empty";
  }

  card.resetButton().clicked();
  page.waitForList();
  EXPECT_EQ(page.rowIds().size(), 3u);
  EXPECT_TRUE(card.studentField().entry().get_text().empty());
  EXPECT_TRUE(card.classField().entry().get_text().empty());
}

INSTANTIATE_TEST_SUITE_P(Links, VisitsLink,
                         ::testing::Values(LinkCase{"Class", "?classId=before2", "Растяжка (18:00 02.03.2024)",
                                                    {"vbefore2"}},
                                           LinkCase{"Student", "?studentId=anna", "Анна Иванова",
                                                    {"vbefore3", "vbefore1"}},
                                           LinkCase{"UnknownStudent", "?studentId=nobody", "", {}}),
                         testing::CaseName{});

// A class id whose class cannot be read: the list stays filtered by the id,
// the field empty, and the failure is said.
TEST(VisitsList, AFailedPreloadSaysSo) {
  AttendancePage page;
  (void)page.seedSharedTicket();
  ASSERT_EQ(page.db()->execute("UPDATE classes SET start_at = 'не время' WHERE id = 'before2'"), 1);
  page.open("?classId=before2");
  EXPECT_TRUE(runUntil([&] { return page.toasted(kVisitsFilterFailedToast); }));
  EXPECT_EQ(page.rowIds(), std::vector<std::string>{"vbefore2"});
  EXPECT_TRUE(page.screen->filterCard().classField().entry().get_text().empty());
}

class VisitDetail : public ::testing::TestWithParam<int> {};

// Wide, the visit opens beside the list and its removal brings the
// placeholder back; narrow, it opens on its own page, which closes. Either
// way the list on show (here a filtered one) loses the visit.
TEST_P(VisitDetail, OpensFollowsLinksAndDeletes) {
  const bool wide = GetParam() > 1199;
  AttendancePage page(GetParam());
  (void)page.seedSharedTicket();
  page.open("?studentId=anna");
  ASSERT_EQ(page.rowIds().size(), 2u);
  page.screen->listDetail().rows()[0]->activateTile();
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.detail()->deleteButton() != nullptr; }));
  AttendedClassDetailView& detail = *page.detail();
  EXPECT_EQ(detail.header().backButton() != nullptr, !wide);
  EXPECT_EQ(page.fixture.router().top().kind, wide ? Page::Kind::route : Page::Kind::anonymous);
  EXPECT_NE(findLabel(detail, "UUID посещения"), nullptr);
  EXPECT_NE(findLabel(detail, "Студентка"), nullptr);
  EXPECT_NE(findLabel(detail, "03.03.2024 18:00"), nullptr);

  detail.deleteButton()->clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<ConfirmDialog>() != nullptr; }));
  page.dialog<ConfirmDialog>()->confirmButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.toasted(kVisitDeletedToast); }));
  EXPECT_TRUE(runUntil([&] { return page.dialog<ConfirmDialog>() == nullptr; }));
  EXPECT_TRUE(runUntil([&] { return page.detail() == nullptr; }));
  EXPECT_EQ(page.fixture.router().top().kind, Page::Kind::route);
  page.waitForList();
  EXPECT_EQ(page.rowIds(), std::vector<std::string>{"vbefore1"});
  if (wide) {
    EXPECT_NE(findLabel(page.fixture.app(), "Выберите посещение, чтобы увидеть детали"), nullptr);
  }
  EXPECT_TRUE(page.db()->attendedClasses().select("WHERE \"id\" = 'vbefore3'", {}).at(0).isDeleted);
}

INSTANTIATE_TEST_SUITE_P(Widths, VisitDetail, ::testing::Values(1199, 1200),
                         [](const auto& info) { return "Width" + std::to_string(info.param); });

// The student link of a visit leads to the student.
TEST(VisitDetailLinks, StudentLinkGoesToTheStudent) {
  AttendancePage page;
  (void)page.seedSharedTicket();
  page.open();
  page.screen->listDetail().rows()[1]->activateTile();
  ASSERT_TRUE(runUntil([&] { return page.detail() != nullptr && page.detail()->deleteButton() != nullptr; }));
  auto* label = findLabel(*page.detail(), "Студент");
  ASSERT_NE(label, nullptr);
  Gtk::Widget* tile = label;
  while (tile != nullptr && dynamic_cast<AppExpressiveListTile*>(tile) == nullptr) tile = tile->get_parent();
  ASSERT_NE(tile, nullptr);
  static_cast<AppExpressiveListTile*>(tile)->activateTile();
  EXPECT_TRUE(runUntil([&] {
    return page.fixture.router().location().uri() ==
           "/organization/" + page.orgId + "/students?studentId=boris";
  }));
}

// Pictures: the visits with a visit's page and the open filter, and the
// check-in with a changed and a disabled row; light and dark, wide and narrow.
class AttendanceLooks : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(AttendanceLooks, VisitsAndCheckIn) {
  if (g_getenv("KV_SHOT_DIR") == nullptr) GTEST_SKIP() << "pictures only";
  const auto [width, dark] = GetParam();
  AttendancePage page(width);
  AppTheme::apply(dark ? Brightness::dark : Brightness::light);
  const ClassModel yoga = page.seedSharedTicket();
  page.open("?studentId=anna");
  const std::string suffix = std::string(dark ? "dark-" : "light-") + std::to_string(width);
  if (width > 1199) {
    page.screen->listDetail().rows()[0]->activateTile();
    runUntil([&] { return page.detail() != nullptr && page.detail()->deleteButton() != nullptr; });
  }
  page.shoot("attendance-" + suffix);
  VisitorCheckInForm& form = page.checkIn(yoga);
  tick(form.rows()[0], true);
  page.shoot("check-in-" + suffix);
  AppTheme::apply(Brightness::light);
}

INSTANTIATE_TEST_SUITE_P(Looks, AttendanceLooks, ::testing::Combine(::testing::Values(1280, 800), ::testing::Bool()),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "Dark" : "Light");
                         });


// "Отметить посетителей" opens "Выбор занятия"; a class of the chosen day
// opens its check-in over it, and closing the check-in comes back to it.
// A day without classes says so.
TEST(SelectClass, PicksAClassAndComesBackFromItsCheckIn) {
  AttendancePage page;
  (void)page.seedSharedTicket();
  page.open();
  page.screen->checkInButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<SelectClassForm>() != nullptr; }));
  SelectClassForm& picker = *page.dialog<SelectClassForm>();
  EXPECT_EQ(picker.title(), "Выбор занятия");
  picker.dayPicker().setDay(2024y / February / 20);
  EXPECT_TRUE(runUntil([&] { return findLabel(picker, kNoClassesText) != nullptr; }));
  picker.dayPicker().setDay(2024y / March / 5);
  ASSERT_TRUE(runUntil([&] { return picker.classes().rows().size() == 1u; }));
  picker.classes().rows()[0]->activateTile();
  ASSERT_TRUE(runUntil([&] { return page.dialog<VisitorCheckInForm>() != nullptr; }));
  VisitorCheckInForm& form = *page.dialog<VisitorCheckInForm>();
  EXPECT_TRUE(runUntil([&] { return form.rows().size() == 3u; }));
  form.cancelButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<VisitorCheckInForm>() == nullptr; }));
  EXPECT_EQ(page.dialog<SelectClassForm>(), &picker) << "the picker stays under the check-in";
  picker.closeButton().clicked();
  EXPECT_TRUE(runUntil([&] { return page.dialog<SelectClassForm>() == nullptr; }));
}

// The filter's class field picks a class from the day picker's list; the
// field names it and the list shows its visits only.
TEST(SelectClass, TheFilterPicksAClass) {
  AttendancePage page;
  (void)page.seedSharedTicket();
  page.open();
  AttendedClassesFilterForm& card = page.screen->filterCard();
  card.set_expanded(true);
  settle();
  card.classField().entry().grab_focus();
  card.classField().entry().activate();
  ASSERT_TRUE(runUntil([&] { return page.dialog<ClassPickerSheet>() != nullptr; }));
  ClassPickerSheet& sheet = *page.dialog<ClassPickerSheet>();
  sheet.dayPicker().setDay(2024y / March / 2);
  ASSERT_TRUE(runUntil([&] { return sheet.classes().rows().size() == 1u; }));
  sheet.classes().rows()[0]->activateTile();
  ASSERT_TRUE(runUntil([&] { return page.dialog<ClassPickerSheet>() == nullptr; }));
  EXPECT_EQ(card.classField().entry().get_text(), "Растяжка (18:00 02.03.2024)");
  page.waitForList();
  EXPECT_EQ(page.rowIds(), std::vector<std::string>{"vbefore2"});
}

// The class page's "Отметить посетителей" opens the check-in of that class.
TEST(SelectClass, TheClassPageOpensItsCheckIn) {
  AttendancePage page;
  (void)page.seedSharedTicket();
  page.fixture.go("/organization/" + page.orgId + "/classes");
  ASSERT_TRUE(runUntil([&] { return findMapped<ClassesFilterForm>(page.fixture) != nullptr; }));
  findMapped<ClassesFilterForm>(page.fixture)->setDay(2024y / March / 5);
  ASSERT_TRUE(runUntil([&] { return findLabel(page.fixture.app(), "Йога") != nullptr; }));
  Gtk::Widget* tile = findLabel(page.fixture.app(), "Йога");
  while (tile != nullptr && dynamic_cast<AppExpressiveListTile*>(tile) == nullptr) tile = tile->get_parent();
  ASSERT_NE(tile, nullptr);
  static_cast<AppExpressiveListTile*>(tile)->activateTile();
  ASSERT_TRUE(runUntil([&] {
    auto* detail = findMapped<ClassDetailView>(page.fixture);
    return detail != nullptr && detail->checkInButton() != nullptr;
  }));
  findMapped<ClassDetailView>(page.fixture)->checkInButton()->clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<VisitorCheckInForm>() != nullptr; }));
  EXPECT_TRUE(runUntil([&] { return page.dialog<VisitorCheckInForm>()->rows().size() == 3u; }));
}

// Pictures of both class sheets, light and dark, wide and narrow.
class ClassSheetsLooks : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(ClassSheetsLooks, PickerAndFilterSheet) {
  if (g_getenv("KV_SHOT_DIR") == nullptr) GTEST_SKIP() << "pictures only";
  const auto [width, dark] = GetParam();
  AttendancePage page(width);
  AppTheme::apply(dark ? Brightness::dark : Brightness::light);
  (void)page.seedSharedTicket();
  page.open();
  const std::string suffix = std::string(dark ? "dark-" : "light-") + std::to_string(width);
  page.screen->checkInButton().clicked();
  ASSERT_TRUE(runUntil([&] { return page.dialog<SelectClassForm>() != nullptr; }));
  page.dialog<SelectClassForm>()->dayPicker().setDay(2024y / March / 5);
  runUntil([&] { return page.dialog<SelectClassForm>()->classes().rows().size() == 1u; });
  page.shoot("select-class-" + suffix);
  page.dialog<SelectClassForm>()->closeButton().clicked();
  runUntil([&] { return page.dialog<SelectClassForm>() == nullptr; });
  page.screen->filterCard().set_expanded(true);
  page.screen->filterCard().pickClassToFilter();
  ASSERT_TRUE(runUntil([&] { return page.dialog<ClassPickerSheet>() != nullptr; }));
  page.dialog<ClassPickerSheet>()->dayPicker().setDay(2024y / March / 2);
  runUntil([&] { return page.dialog<ClassPickerSheet>()->classes().rows().size() == 1u; });
  page.shoot("filter-class-" + suffix);
  AppTheme::apply(Brightness::light);
}

INSTANTIATE_TEST_SUITE_P(Looks, ClassSheetsLooks, ::testing::Combine(::testing::Values(1280, 800), ::testing::Bool()),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "Dark" : "Light");
                         });

}  // namespace
}  // namespace klemvora
