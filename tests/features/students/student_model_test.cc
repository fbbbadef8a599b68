// The student value types: the display name, the stored gender, equality by
// id, and the filter's copy rules.

#include <gtest/gtest.h>

#include <unordered_set>

#include "features/students/domain/student_filter.h"
#include "features/students/domain/student_model.h"

namespace klemvora {
namespace {

struct FullNameCase {
  const char* name;
  std::optional<std::string> middle;
  std::optional<std::string> last;
  const char* expected;
  friend void PrintTo(const FullNameCase& c, std::ostream* os) { *os << c.name; }
};

class StudentFullName : public ::testing::TestWithParam<FullNameCase> {};

// Parts are joined first, middle, last by one space; an absent or empty part
// leaves no double space, and nothing is trimmed.
TEST_P(StudentFullName, JoinsThePresentPartsWithOneSpace) {
  const StudentModel student{.id = "1", .firstName = "Иван", .lastName = GetParam().last,
                             .middleName = GetParam().middle, .phones = {}};
  EXPECT_EQ(student.fullName(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, StudentFullName,
    ::testing::Values(FullNameCase{"AllThree", "Петрович", "Сидоров", "Иван Петрович Сидоров"},
                      FullNameCase{"EmptyMiddle", "", "Сидоров", "Иван Сидоров"},
                      FullNameCase{"FirstOnly", std::nullopt, std::nullopt, "Иван"},
                      FullNameCase{"EmptyLast", "Петрович", "", "Иван Петрович"},
                      FullNameCase{"SpacesCount", " ", std::nullopt, "Иван  "}),
    [](const auto& info) { return std::string(info.param.name); });

// Stored integers map back to their gender; anything else reads as unknown.
TEST(StudentGenderTest, FromValueFallsBackToUnknown) {
  EXPECT_EQ(StudentGender::fromValue(1), StudentGender::male);
  EXPECT_EQ(StudentGender::fromValue(2), StudentGender::female);
  EXPECT_EQ(StudentGender::fromValue(0), StudentGender::unknown);
  EXPECT_EQ(StudentGender::fromValue(7), StudentGender::unknown);
  EXPECT_EQ(StudentGender::fromValue(-1).label(), "Не указан");
  EXPECT_EQ(StudentGender::male.label(), "Мужской");
  EXPECT_EQ(StudentGender::female.label(), "Женский");
  const auto all = StudentGender::values();
  EXPECT_EQ(all[0], StudentGender::unknown);
  EXPECT_EQ(all[2], StudentGender::female);
}

// Pickers find a chosen student among fresh results by id alone.
TEST(StudentModelTest, EqualAndHashedByIdOnly) {
  const StudentModel a{.id = "x", .firstName = "Анна", .phones = {}, .moneyBalance = 10};
  const StudentModel b{.id = "x", .firstName = "Борис", .lastName = "Б", .phones = {}, .moneyBalance = -5};
  const StudentModel c{.id = "y", .firstName = "Анна", .phones = {}, .moneyBalance = 10};
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(std::hash<StudentModel>{}(a), std::hash<StudentModel>{}(b));
  const std::unordered_set<StudentModel> set{a, b, c};
  EXPECT_EQ(set.size(), 2u);
}

// copyWith keeps a field that is not given and can set the gender back to none.
TEST(StudentFilterTest, CopyWithKeepsOrReplacesTheGender) {
  using Gender = FilterValue<std::optional<std::int64_t>>;
  const StudentFilter female{.searchQuery = "ив", .gender = 2, .onlyDebtors = true};
  EXPECT_EQ(female.copyWith({}).gender, 2);
  EXPECT_EQ(female.copyWith({.searchQuery = "x"}), (StudentFilter{"x", 2, true}));
  EXPECT_EQ(female.copyWith({.gender = Gender{std::nullopt}}).gender, std::nullopt);
  EXPECT_EQ(female.copyWith({.gender = Gender{1}}).gender, 1);
  EXPECT_EQ(female.copyWith({.onlyDebtors = false}), (StudentFilter{"ив", 2, false}));
  EXPECT_EQ(kDefaultStudentFilter, (StudentFilter{"", std::nullopt, false}));
}

}  // namespace
}  // namespace klemvora
