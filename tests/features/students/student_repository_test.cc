// The student repository on a small organization whose expected lists and
// balances are worked out by hand:
//
//   id  first  middle    last       gender  money rows            bonus rows
//   a   Иван   Петрович  Сидоров    1       +100, -150, (-500 del) +7
//   b   Ivan   -         Smith      1       (-30 deleted)         -
//   c   Анна   Ивановна  Кузнецова  2       +200                  -
//   d   Мария  -         Иванова    2       +10, -40              +5, -2     3 live phones, 1 deleted; referred by e
//   e   Олег (deleted)                      -1000                  -
//   f   Иван   -         -          0       -                     -
//
// Name order (text order of UTF-8, absent before present): b, c, f, a, d.
// Balances: a -50/7, b 0/0, c 200/0, d -30/3, f 0/0. Debtors: a, d.

#include "features/students/data/student_repository.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/utils/text.h"
#include "database/table.h"
#include "features/students/students_test_support.h"
#include "platform/errors.h"
#include "support/main_loop.h"
#include "support/param_names.h"

namespace klemvora {
namespace {

using ::testing::ElementsAre;
using testing::StudentsWorld;

// Reduces students to their ids in the order given, so one comparison against a list of ids checks
// membership and order together.
std::vector<std::string> idsOf(const std::vector<StudentModel>& students) {
  std::vector<std::string> ids;
  for (const StudentModel& s : students) ids.push_back(s.id);
  return ids;
}

// gtest builds a new fixture object, and with it a new w, for each test, and SetUp fills it with
// the rows of the table above.
class StudentRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.db->transaction([&] {
      // Inserted first because d names e as its referrer, and a referrer that names nobody is
      // refused with a DatabaseError.
      w.student("e", "Олег", {.deleted = true});
      w.student("a", "Иван", {.middle = "Петрович", .last = "Сидоров", .gender = 1});
      w.student("b", "Ivan", {.last = "Smith", .gender = 1});
      w.student("c", "Анна", {.middle = "Ивановна", .last = "Кузнецова", .gender = 2});
      w.student("d", "Мария", {.last = "Иванова", .gender = 2, .referrer = "e"});
      w.student("f", "Иван");
      // The amounts are credit, then debit. For a the live rows give 100 - 150 = -50; the last row
      // is marked deleted, and counting it would give -550.
      w.money("a", 100, 0);
      w.money("a", 0, 150);
      w.money("a", 0, 500, true);
      w.bonus("a", 7, 0);
      // A deleted debit as b's sole money row: b stays at 0, and would wrongly become a debtor at
      // -30 if deleted rows were summed.
      w.money("b", 0, 30, true);
      w.money("c", 200, 0);
      w.money("d", 10, 0);
      w.money("d", 0, 40);
      w.bonus("d", 5, 0);
      w.bonus("d", 0, 2);
      // A large debt on the referrer of d. If the balance query picked up the referrer's ledger, d
      // would show -1030 instead of -30.
      w.money("e", 0, 1000);
      // Three live phones next to two money rows and two bonus rows. Summing over a plain join
      // with the live phones would triple the balances of d to -90 and 9.
      w.phone("d", "+7 900 000-00-01");
      w.phone("d", "+7 900 000-00-02");
      w.phone("d", "+7 900 000-00-03");
      w.phone("d", "+7 900 000-00-04", true);
    });
  }

  [[nodiscard]] std::vector<std::string> page(const StudentFilter& filter, std::int64_t offset = 0) const {
    return idsOf(w.repository.getStudentsPaged(filter, offset));
  }

  // Subscribes, runs the main loop until the first value arrives and returns it; leaving the
  // function ends the subscription. An unknown id also emits a value, an empty one, so nullopt
  // here normally means that no such student exists.
  [[nodiscard]] std::optional<StudentModel> firstValue(const std::string& id) const {
    // The outer optional tells whether a value has arrived, the inner one whether the student
    // exists. It is declared before the subscription, so it outlives the callback that writes to
    // it.
    std::optional<std::optional<StudentModel>> value;
    Subscription s = w.repository.watchStudentById(id).listen(
        {[&](const std::optional<StudentModel>& v) { value = v; }, [](std::exception_ptr e) { std::rethrow_exception(e); }});
    // A wait that runs out is recorded as a failure here, since the nullopt returned afterwards
    // looks the same as a student that was not found.
    EXPECT_TRUE(testing::runMainLoopUntil([&] { return value.has_value(); }));
    return value.value_or(std::nullopt);
  }

  StudentsWorld w;
};

// Balances count live rows of the student's own ledgers only.
TEST_F(StudentRepositoryTest, ListShowsBalancesReferrerAndNameOrder) {
  const std::vector<StudentModel> students = w.repository.getStudentsPaged(kDefaultStudentFilter, 0);
  // Asserted rather than expected, because the loop and the fixed indexes below rely on exactly
  // five rows in this order.
  ASSERT_THAT(idsOf(students), ElementsAre("b", "c", "f", "a", "d"));
  // Money and bonus in name order b, c, f, a, d. Students without live ledger rows get 0 from the
  // list, not an absent balance.
  const std::vector<std::pair<std::int64_t, std::int64_t>> balances = {{0, 0}, {200, 0}, {0, 0}, {-50, 7}, {-30, 3}};
  for (std::size_t i = 0; i < students.size(); ++i) {
    SCOPED_TRACE(students[i].id);
    EXPECT_EQ(students[i].moneyBalance, balances[i].first);
    EXPECT_EQ(students[i].bonusBalance, balances[i].second);
    // The list leaves phones out even for d, which has three live ones; they come with
    // watchStudentById.
    EXPECT_TRUE(students[i].phones.empty());
  }
  const StudentModel& d = students[4];
  ASSERT_TRUE(d.referrer) << "a soft-deleted referrer is still shown";
  EXPECT_EQ(d.referrer->fullName(), "Олег");
  EXPECT_TRUE(d.referrer->isDeleted);
  // The referrer's balance is absent rather than 0 although e has a ledger row of -1000: nothing
  // was computed for it.
  EXPECT_FALSE(d.referrer->moneyBalance.has_value());
  EXPECT_FALSE(d.referrer->referrer);
  EXPECT_EQ(students[3].fullName(), "Иван Петрович Сидоров");
  EXPECT_EQ(students[3].gender, StudentGender::male);
  EXPECT_FALSE(students[3].referrer);
  // The offset counts rows, not pages: 3 skips b, c and f.
  EXPECT_EQ(page(kDefaultStudentFilter, 3), (std::vector<std::string>{"a", "d"}));
}

// One filter and the ids it must give, in list order. The name becomes the test's suffix, and
// PrintTo prints it in place of the raw parameter.
struct FilterCase {
  const char* name;
  StudentFilter filter;
  std::vector<std::string> expected;
  friend void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }
};

// Takes the world and page() from the repository fixture and adds the parameter, so these cases
// run on the same hand-worked rows.
class StudentListFilter : public StudentRepositoryTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(StudentListFilter, GivesTheHandWorkedRows) { EXPECT_EQ(page(GetParam().filter), GetParam().expected); }

// Conditions combine by AND: a and b have gender 1, but a alone is below zero, so MaleDebtors
// gives a. The search trims the query and looks for it anywhere in a name, so "иван" finds f and a
// by first name and d through Иванова. In "и_ан" the underscore stands for one letter, which gives
// the same three.
INSTANTIATE_TEST_SUITE_P(
    Filters, StudentListFilter,
    ::testing::Values(
        // Strictly below zero: b (only a deleted credit) and f (no rows) are no debtors.
        FilterCase{"Debtors", {.onlyDebtors = true}, {"a", "d"}},
        FilterCase{"Female", {.gender = 2}, {"c", "d"}},
        FilterCase{"MaleDebtors", {.gender = 1, .onlyDebtors = true}, {"a"}},
        // Spaces only act as no search.
        FilterCase{"BlankSearch", {.searchQuery = "   "}, {"b", "c", "f", "a", "d"}},
        // First and last names in either case and either alphabet; c's
        // middle name Ивановна is not searched.
        FilterCase{"CyrillicLower", {.searchQuery = " иван "}, {"f", "a", "d"}},
        FilterCase{"CyrillicUpper", {.searchQuery = "ИВАН"}, {"f", "a", "d"}},
        FilterCase{"LatinLower", {.searchQuery = "ivan"}, {"b"}},
        FilterCase{"LatinUpper", {.searchQuery = "SMITH"}, {"b"}},
        FilterCase{"LastName", {.searchQuery = "кузнецова"}, {"c"}},
        FilterCase{"MiddleNameOnly", {.searchQuery = "Петрович"}, {}},
        FilterCase{"DeletedNotListed", {.searchQuery = "олег"}, {}},
        // The user's "%" and "_" stay wildcards.
        FilterCase{"Percent", {.searchQuery = "%"}, {"b", "c", "f", "a", "d"}},
        FilterCase{"Underscore", {.searchQuery = "и_ан"}, {"f", "a", "d"}},
        FilterCase{"SearchAndDebtors", {.searchQuery = "иван", .onlyDebtors = true}, {"a", "d"}},
        // Quotes are data, never SQL.
        FilterCase{"Quote", {.searchQuery = "' OR 1=1 --"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StudentRepositoryTest, SearchLimitsExcludesAndAddsBalancesOnRequest) {
  // A blank query finds nothing here even with balances requested, whereas the paged list treats
  // it as no search and shows all live students.
  EXPECT_TRUE(w.repository.searchStudents("  ", {}, true).empty());

  const std::vector<StudentModel> plain = w.repository.searchStudents("иван", {}, false);
  EXPECT_THAT(idsOf(plain), ElementsAre("f", "a", "d"));
  // Balances that were not requested stay absent, so a caller can tell them from a real 0. d has a
  // referrer in the table, yet the search does not load it.
  for (const StudentModel& s : plain) {
    EXPECT_FALSE(s.moneyBalance.has_value()) << s.id;
    EXPECT_FALSE(s.referrer) << "no join in a search";
  }

  // a is left out by its id, and an excluded id that matches nobody does no harm. With balances
  // requested, f has no ledger rows and still gets 0.
  const std::vector<StudentModel> rich = w.repository.searchStudents("Иван", {"a", "nobody"}, true);
  ASSERT_THAT(idsOf(rich), ElementsAre("f", "d"));
  EXPECT_EQ(rich[0].moneyBalance, 0);
  EXPECT_EQ(rich[1].moneyBalance, -30);
  EXPECT_EQ(rich[1].bonusBalance, 3);

  // Forty new matches for "ивана", more than the limit. d does not add to them, since Иванова has
  // "о" after "иван".
  w.db->transaction([&] {
    for (int i = 0; i < 40; ++i) w.student("z" + std::to_string(100 + i), "Ивана");
  });
  EXPECT_EQ(w.repository.searchStudents("ивана", {}, false).size(), 30u) << "at most 30 rows";
}

// One row per live phone, balances counted once whatever the phone count.
TEST_F(StudentRepositoryTest, WatchByIdGivesPhonesReferrerAndBalances) {
  const std::optional<StudentModel> d = firstValue("d");
  ASSERT_TRUE(d);
  // Asserted before indexing. The fourth phone of d is marked deleted and must not appear.
  ASSERT_EQ(d->phones.size(), 3u);
  EXPECT_EQ(d->phones[0].number, "+7 900 000-00-01");
  EXPECT_EQ(d->phones[2].number, "+7 900 000-00-03");
  // 10 - 40 = -30 and 5 - 2 = 3, the same as in the list, where no phones are loaded.
  EXPECT_EQ(d->moneyBalance, -30);
  EXPECT_EQ(d->bonusBalance, 3);
  ASSERT_TRUE(d->referrer);
  EXPECT_EQ(d->referrer->id, "e");

  // Unlike the list and the search, a lookup by id also returns deleted students, with the balance
  // of their own ledger.
  const std::optional<StudentModel> e = firstValue("e");
  ASSERT_TRUE(e) << "deleted students are found";
  EXPECT_TRUE(e->isDeleted);
  EXPECT_EQ(e->moneyBalance, -1000);
  EXPECT_TRUE(e->phones.empty());

  // firstValue also checks that something was emitted, so this proves that an unknown id yields an
  // empty value rather than silence.
  EXPECT_FALSE(firstValue("nobody").has_value());
}

// The open detail view follows every table it shows, and a transaction of
// many writes brings one new value.
TEST_F(StudentRepositoryTest, WatchByIdRerunsOnceAfterEachWriteOrTransaction) {
  // Collects the values emitted for a. It is declared before the subscription, which stays open
  // for the whole test and keeps appending to it.
  std::vector<std::optional<StudentModel>> values;
  Subscription s = w.repository.watchStudentById("a").listen(
      {[&](const std::optional<StudentModel>& v) { values.push_back(v); }, nullptr});
  // The first value must be in before any write. Otherwise the initial read and the first re-run
  // could not be told apart in the counts below.
  ASSERT_TRUE(testing::runMainLoopUntil([&] { return values.size() == 1; }));

  // A named write; the name goes into SCOPED_TRACE, so a failure tells which table's change was
  // missed or reported twice.
  struct Write {
    const char* what;
    std::function<void()> run;
  };
  // The writes build on each other, and the final expectations add up all five. The transaction
  // holds six writes to two tables and must still bring a single value.
  const std::vector<Write> writes = {
      {"student", [&] { w.repository.updateStudent("a", "Иван", "Сидоров", "Петрович", StudentGender::male,
                                                   std::nullopt, std::nullopt, {}); }},
      {"phone", [&] { w.repository.addStudentPhone("a", "12345", ""); }},
      {"money", [&] { w.money("a", 0, 25); }},
      {"bonus", [&] { w.bonus("a", 3, 0); }},
      {"transaction", [&] {
         w.db->transaction([&] {
           for (int i = 0; i < 5; ++i) w.money("a", 1, 0);
           w.repository.addStudentPhone("a", "67890", "");
         });
       }},
  };
  for (const Write& write : writes) {
    SCOPED_TRACE(write.what);
    // Taken before the write, so the wait below is for a value that this write caused.
    const std::size_t before = values.size();
    write.run();
    ASSERT_TRUE(testing::runMainLoopUntil([&] { return values.size() > before; }));
    // The wait stops at the first new value. Draining lets a surplus re-run arrive too, so the
    // exact count below catches it and it cannot spill into the next write.
    testing::drainMainLoop();
    EXPECT_EQ(values.size(), before + 1);
  }
  ASSERT_TRUE(values.back());
  // -50 from SetUp, -25 from the single write and five times +1 from the transaction, so -70. The
  // bonus is 7 + 3, and the two phones come from the phone write and the transaction.
  EXPECT_EQ(values.back()->moneyBalance, -50 - 25 + 5);
  EXPECT_EQ(values.back()->bonusBalance, 10);
  EXPECT_EQ(values.back()->phones.size(), 2u);
}

TEST_F(StudentRepositoryTest, CreateStoresTheStudentAndItsNonBlankPhones) {
  const DateTime before = currentDateTime();
  const std::optional<CalendarDate> birthday = std::chrono::year(2001) / 3 / 5;
  // The last name comes before the middle name in this call, although fullName() joins them the
  // other way round. Both are optional strings, so swapping them would compile; the row checks
  // below tell them apart.
  w.repository.createStudent("Пётр", std::nullopt, "Ильич", StudentGender::male, birthday, "c",
                             {{"   ", "пусто"}, {" +7 111 ", "мама"}});
  // Reads the stored row through the table instead of the repository, so a mistake in the
  // repository's own reading cannot hide one in its writing.
  const std::vector<Student> rows = w.db->students().select("WHERE \"first_name\" = ?", {"Пётр"});
  ASSERT_EQ(rows.size(), 1u);
  const Student& row = rows[0];
  EXPECT_TRUE(isUuidV7(row.id));
  EXPECT_EQ(row.middleName, "Ильич");
  EXPECT_EQ(row.lastName, std::nullopt);
  EXPECT_EQ(row.gender, 1);
  EXPECT_EQ(row.birthday, birthday);
  EXPECT_EQ(row.referrerId, "c");
  EXPECT_FALSE(row.isDeleted);
  EXPECT_GE(row.createdAt, before);
  EXPECT_EQ(row.createdAt, row.updatedAt);
  const std::vector<StudentPhone> phones = w.db->studentPhones().select("WHERE \"student_id\" = ?", {row.id});
  // Two phones were given. The one with three spaces for a number is dropped together with its
  // comment.
  ASSERT_EQ(phones.size(), 1u);
  EXPECT_EQ(phones[0].number, " +7 111 ") << "stored as typed";
  EXPECT_EQ(phones[0].comment, "мама");
  // The phone carries the same creation time as its student, not one taken separately.
  EXPECT_EQ(phones[0].createdAt, row.createdAt);
}

TEST_F(StudentRepositoryTest, UpdateReplacesEveryFieldAndAllPhones) {
  // The values given replace the stored ones outright: nullopt clears a column instead of meaning
  // "leave as is", and an empty phone list removes the phones.
  w.repository.updateStudent("d", "Мария", std::nullopt, "Ивановна", StudentGender::unknown, std::nullopt,
                             std::nullopt, {});
  const Student d = w.db->students().select("WHERE \"id\" = 'd'").at(0);
  EXPECT_EQ(d.lastName, std::nullopt);
  EXPECT_EQ(d.middleName, "Ивановна");
  EXPECT_EQ(d.gender, 0);
  EXPECT_EQ(d.referrerId, std::nullopt) << "an absent referrer clears it";
  EXPECT_GT(d.updatedAt, d.createdAt);
  // d started with four phone rows, one of them already marked deleted. The count sees marked rows
  // too, so 0 means that the rows are gone, unlike after softDelete or deleteStudentPhone.
  EXPECT_EQ(w.count("student_phones WHERE student_id = 'd'"), 0) << "deleted phones leave the table too";

  w.repository.updateStudent("d", "Мария", "Иванова", std::nullopt, StudentGender::female, std::nullopt, "a",
                             {{"111", ""}, {"222", "раб."}});
  EXPECT_EQ(w.db->students().select("WHERE \"id\" = 'd'").at(0).referrerId, "a");
  EXPECT_EQ(w.count("student_phones WHERE student_id = 'd'"), 2);

  // An unknown id writes nothing, phones included, and raises nothing.
  EXPECT_NO_THROW(w.repository.updateStudent("nobody", "X", std::nullopt, std::nullopt, StudentGender::unknown,
                                             std::nullopt, std::nullopt, {{"333", ""}}));
  // The phone list was not empty, so this shows that the phones are not written when the student
  // row is not found.
  EXPECT_EQ(w.count("student_phones WHERE student_id = 'nobody'"), 0);
}

TEST_F(StudentRepositoryTest, OwnReferrerIsRefusedBeforeAnyWrite) {
  const Student before = w.db->students().select("WHERE \"id\" = 'a'").at(0);
  // A try block instead of EXPECT_THROW, because the message is checked as well. FAIL ends the
  // test if the call returns normally.
  try {
    w.repository.updateStudent("a", "Другое", std::nullopt, std::nullopt, StudentGender::unknown, std::nullopt, "a",
                               {});
    FAIL() << "no error";
  } catch (const InvalidDataError& e) {
    EXPECT_STREQ(e.what(), kSelfReferrerMessage);
  }
  EXPECT_EQ(w.db->students().select("WHERE \"id\" = 'a'").at(0), before);
}

// A phone that fails its check undoes the student and the phones before it.
TEST_F(StudentRepositoryTest, AFailingSecondPhoneRollsBackTheWholeWrite) {
  // Parentheses matter: they make 31 characters, while braces would make a string of two.
  const std::string tooLong(31, '1');
  // The valid phone stands first, so the student and one phone are there to undo when the second
  // phone is refused.
  EXPECT_THROW(w.repository.createStudent("Новый", std::nullopt, std::nullopt, StudentGender::unknown, std::nullopt,
                                          std::nullopt, {{"12345", ""}, {tooLong, ""}}),
               IntegrityError);
  EXPECT_EQ(w.count("students WHERE first_name = 'Новый'"), 0);
  EXPECT_EQ(w.count("student_phones WHERE number = '12345'"), 0);

  EXPECT_THROW(w.repository.updateStudent("d", "Изменена", std::nullopt, std::nullopt, StudentGender::unknown,
                                          std::nullopt, std::nullopt, {{"12345", ""}, {tooLong, ""}}),
               IntegrityError);
  EXPECT_EQ(w.db->students().select("WHERE \"id\" = 'd'").at(0).firstName, "Мария");
  // Four counts the phone that was already marked deleted, so the rollback restores the rows as
  // they were, not just the live ones.
  EXPECT_EQ(w.count("student_phones WHERE student_id = 'd'"), 4) << "the old phones are back";

  EXPECT_THROW(w.repository.createStudent("Чужой", std::nullopt, std::nullopt, StudentGender::unknown, std::nullopt,
                                          "nobody", {}),
               DatabaseError)
      << "a referrer that names nobody";
}

TEST_F(StudentRepositoryTest, PhoneOperationsAndSoftDelete) {
  w.repository.addStudentPhone("a", "  555  ", "");
  const StudentPhone added = w.db->studentPhones().select("WHERE \"student_id\" = 'a'").at(0);
  EXPECT_EQ(added.number, "  555  ") << "no trimming of its own";
  // Marks the phone and keeps its row, which is why the update below still finds it by id.
  w.repository.deleteStudentPhone(added.id);
  w.repository.updateStudentPhone(added.id, "777", "новый");
  const StudentPhone changed = w.db->studentPhones().select("WHERE \"id\" = ?", {added.id}).at(0);
  EXPECT_EQ(changed.number, "777");
  EXPECT_EQ(changed.comment, "новый");
  EXPECT_TRUE(changed.isDeleted) << "updating a deleted phone keeps it deleted";
  // Two characters are too few for a number, as 31 are too many in the rollback test.
  EXPECT_THROW(w.repository.addStudentPhone("a", "12", ""), IntegrityError);

  w.repository.softDelete("e");  // already deleted: no harm
  // Marks the student and its phones but leaves the ledger alone: d drops out of the list, while a
  // lookup by id still shows it with its debt.
  w.repository.softDelete("d");
  const std::optional<StudentModel> d = firstValue("d");
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->isDeleted);
  EXPECT_TRUE(d->phones.empty()) << "its phones are marked too";
  EXPECT_EQ(d->moneyBalance, -30) << "its ledger rows stay";
  EXPECT_EQ(page(kDefaultStudentFilter), (std::vector<std::string>{"b", "c", "f", "a"}));
  EXPECT_NO_THROW(w.repository.softDelete("nobody"));
}

// Equal names page by id: every student exactly once, and the keyset pages
// are the offset pages.
TEST_F(StudentRepositoryTest, PagingOverEqualNamesNeitherRepeatsNorSkips) {
  // Middle and last names are absent in different rhythms, giving four groups of equal full names
  // with 7 to 15 students each, so the id has to break ties. Ids start with i % 7, so their order
  // differs from the insertion order. Absent names matter for the keyset, because an SQL
  // comparison with NULL is never true and a plain one would lose rows.
  w.db->transaction([&] {
    for (int i = 0; i < 45; ++i) {
      w.student(strCat("t", std::to_string(i % 7), "-", std::to_string(i)), "Тёзка",
                {.middle = i % 3 == 0 ? std::optional<std::string>() : std::optional<std::string>("М"),
                 .last = i % 2 == 0 ? std::optional<std::string>() : std::optional<std::string>("Ф")});
    }
  });
  const StudentFilter filter{.searchQuery = "тёзка"};
  std::vector<std::string> byOffset;
  std::vector<std::string> byKeyset;
  std::vector<StudentModel> last;
  // Walks both kinds of paging side by side and stops at the first page that is not full.
  for (std::int64_t offset = 0;; offset += StudentRepository::kPageSize) {
    const std::vector<StudentModel> rows = w.repository.getStudentsPaged(filter, offset);
    const std::vector<StudentModel> keyset =
        offset == 0 ? rows : w.repository.getStudentsPagedAfter(filter, last.back());
    EXPECT_EQ(idsOf(keyset), idsOf(rows)) << "offset " << offset;
    for (const StudentModel& s : rows) byOffset.push_back(s.id);
    for (const StudentModel& s : keyset) byKeyset.push_back(s.id);
    if (rows.size() < StudentRepository::kPageSize) break;
    last = rows;
  }
  EXPECT_EQ(byOffset.size(), 45u);
  // Sorting puts equal ids side by side. The range that unique returns starts at the first
  // leftover element, so it starts at the end exactly when no id repeats.
  std::vector<std::string> unique = byOffset;
  std::ranges::sort(unique);
  EXPECT_EQ(std::ranges::unique(unique).begin(), unique.end());
}

// ---------------------------------------------------------------------------
// Name search over stored folded names, against the search that folded
// every name as it went (like_folded over the names themselves): the same
// students in the same order, for the list and for the pickers.

struct SearchCase {
  const char* name;
  const char* query;
  std::vector<std::string> found;  // as a set; the order is the old search's
  friend void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }
};

// Has a world of its own, filled with names chosen for their letters: ё against е, Latin with
// accents, Greek, quotes, and the wildcard characters inside names.
class FoldedNameSearch : public ::testing::TestWithParam<SearchCase> {
 protected:
  void SetUp() override {
    w.db->transaction([&] {
      w.student("a", "ЁЖИК", {.last = "Ёлкин"});
      w.student("b", "Елена", {.last = "Ежова"});
      w.student("c", "Ivan");
      w.student("d", "иван", {.last = "IVANOV"});
      w.student("e", "Анна-Мария", {.last = "O'Brien"});
      w.student("f", "Émile", {.last = "Zola"});
      w.student("g", "Σοφία", {.last = "ΑΛΕΞΊΟΥ"});
      w.student("h", "Пётр", {.middle = "Иванович", .last = "Сидоров"});
      w.student("i", "100%", {.last = "Скидка_5"});
      // A deleted student whose name matches "ян": that query must give k and l without j.
      w.student("j", "Ян", {.deleted = true});
      // k and l carry the same two names swapped. Each is found by "ян", but "ян ли" finds
      // neither, because the two names are matched separately and never as one joined text.
      w.student("k", "ЯН", {.last = "Ли"});
      w.student("l", "Ли", {.last = "Ян"});
      w.student("m", "Иван", {.middle = "Ильич", .last = "Петров"});
    });
    // Names changed after the insert are searched as they are now.
    StudentsCompanion renamed;
    // Changes m from Петров to Иванов through the table, not the repository. The stored folded
    // name has to follow: "иванов" must find m and "петров" nobody.
    renamed.lastName = std::optional<std::string>("Иванов");
    (void)w.db->students().update(renamed, "\"id\" = ?", {"m"});
  }

  // The search as it was, through the names themselves.
  [[nodiscard]] std::vector<std::string> oldSearch(std::string_view query, std::int64_t limit) const {
    // The trimmed query goes between two wildcards: "  ян " becomes "%ян%". A typed "%" or "_" is
    // not escaped and keeps its wildcard meaning.
    const std::string pattern = strCat("%", text::trim(query), "%");
    std::vector<std::string> ids;
    // Tests the first and last name separately and leaves the middle name out. The id at the end
    // of the sort order makes it complete, so the results can be compared as lists.
    for (const ResultRow& row : w.db->query(
             "SELECT id FROM students WHERE +is_deleted = 0 AND (like_folded(?, first_name) OR like_folded(?, "
             "COALESCE(last_name, ''))) ORDER BY first_name, middle_name, last_name, id LIMIT ?",
             {pattern, pattern, limit})) {
      ids.push_back(row.textAt(0).value_or(""));
    }
    return ids;
  }

  StudentsWorld w;
};

TEST_P(FoldedNameSearch, FindsWhatTheOldSearchFoundInItsOrder) {
  const SearchCase& c = GetParam();
  // The reference is first held against the hand-written set, so the two searches cannot pass by
  // sharing a mistake. After that the repository must match it in order as well. No case uses a
  // blank query, because search and list answer it differently.
  const std::vector<std::string> old = oldSearch(c.query, StudentRepository::kSearchLimit);
  std::vector<std::string> oldSet = old;
  std::ranges::sort(oldSet);
  EXPECT_EQ(oldSet, c.found) << "the old search itself";
  EXPECT_EQ(idsOf(w.repository.searchStudents(c.query, {}, false)), old);
  EXPECT_EQ(idsOf(w.repository.getStudentsPaged({.searchQuery = c.query}, 0)),
            oldSearch(c.query, StudentRepository::kPageSize));
}

// All ids but the deleted j, sorted, since the test sorts the found ids before comparing.
const std::vector<std::string> kEveryLive = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "k", "l", "m"};

// "иван" gives d and m but not h, whose Иванович is a middle name. "100%" becomes "%100%%" and
// still finds i, and "е%а" finds Елена, while ё in other names does not count as е.
INSTANTIATE_TEST_SUITE_P(
    Queries, FoldedNameSearch,
    ::testing::Values(SearchCase{"CyrillicLower", "иван", {"d", "m"}}, SearchCase{"CyrillicUpper", "ИВАН", {"d", "m"}},
                      SearchCase{"LatinInEitherName", "ivan", {"c", "d"}}, SearchCase{"YoUpper", "ЁЖ", {"a"}},
                      SearchCase{"YoLowerInLastName", "ёлк", {"a"}}, SearchCase{"YeIsNotYo", "ЕЖ", {"b"}},
                      SearchCase{"Apostrophe", "'", {"e"}}, SearchCase{"LatinUpper", "O'BRIEN", {"e"}},
                      SearchCase{"Hyphen", "-мар", {"e"}}, SearchCase{"AccentedUpper", "ÉMI", {"f"}},
                      SearchCase{"AccentIsKept", "emile", {}}, SearchCase{"GreekUpper", "ΣΟΦ", {"g"}},
                      SearchCase{"GreekWithTonos", "αλεξί", {"g"}}, SearchCase{"SpacesAround", "  ян ", {"k", "l"}},
                      SearchCase{"NeverAcrossTheTwoNames", "ян ли", {}}, SearchCase{"MiddleNameNotSearched", "ильич", {}},
                      SearchCase{"RenamedLastName", "иванов", {"m"}},
                      SearchCase{"NameBeforeTheRename", "петров", {}}, SearchCase{"NoMatch", "щщщ", {}},
                      SearchCase{"PercentAlone", "%", kEveryLive}, SearchCase{"UnderscoreAlone", "_", kEveryLive},
                      SearchCase{"UnderscoreIsOneLetter", "и_ан", {"d", "m"}}, SearchCase{"PercentTyped", "100%", {"i"}},
                      SearchCase{"UnderscoreTyped", "скидка_5", {"i"}}, SearchCase{"PercentBetween", "е%а", {"b"}},
                      SearchCase{"LineFeedInside", "ян\nли", {}}),
    testing::CaseName());

TEST_F(StudentRepositoryTest, BulkImportTrimsPhonesAndIsAllOrNothing) {
  EXPECT_EQ(w.repository.bulkImportStudents({}), 0);
  const std::int64_t studentsBefore = w.count("students");
  const std::int64_t phonesBefore = w.count("student_phones");
  // Each row has one padded phone and one with a blank number, so 501 rows must add 501 phones,
  // not 1002.
  std::vector<ParsedStudentImportRow> rows;
  for (int i = 0; i < 501; ++i) {
    rows.push_back({.firstName = "Импорт " + std::to_string(i),
                    .gender = StudentGender::female,
                    .phones = {{"  +7 222  ", "  мама "}, {"   ", "без номера"}}});
  }
  // The result counts students, not phones.
  EXPECT_EQ(w.repository.bulkImportStudents(rows), 501);
  EXPECT_EQ(w.count("students"), studentsBefore + 501);
  EXPECT_EQ(w.count("student_phones"), phonesBefore + 501) << "blank numbers are skipped";
  const StudentPhone phone = w.db->studentPhones().select("WHERE \"number\" LIKE '%222%' LIMIT 1").at(0);
  // The import trims number and comment, whereas createStudent stores a number as typed.
  EXPECT_EQ(phone.number, "+7 222");
  EXPECT_EQ(phone.comment, "мама");
  const Student imported = w.db->students().select("WHERE \"id\" = ?", {phone.studentId}).at(0);
  EXPECT_EQ(imported.gender, 2);
  EXPECT_EQ(imported.referrerId, std::nullopt);

  // The last row fails its length check: nothing of this import remains.
  rows.push_back({.firstName = std::string(256, 'x'), .phones = {}});
  // The 501 valid rows come first, so they are what has to be undone. The counts stay at the first
  // import's total, students and phones alike.
  EXPECT_THROW(w.repository.bulkImportStudents(rows), IntegrityError);
  EXPECT_EQ(w.count("students"), studentsBefore + 501);
  EXPECT_EQ(w.count("student_phones"), phonesBefore + 501);
}

}  // namespace
}  // namespace klemvora
