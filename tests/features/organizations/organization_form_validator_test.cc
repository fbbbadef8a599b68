// The taken-name check of the add and restore forms: it answers from the
// list already loaded, with the registry's own idea of "the same name"
// (letter case by Unicode rules, white space around), and leaves one
// organization out when asked.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "features/organizations/domain/organization_form_validator.h"

namespace klemvora {
namespace {

struct TakenCase {
  const char* name;
  std::string typed;
  std::string excludeId;
  bool taken;
};

void PrintTo(const TakenCase& c, std::ostream* os) { *os << c.name; }

class NameTakenInList : public ::testing::TestWithParam<TakenCase> {};

TEST_P(NameTakenInList, FoldsCaseAndSpaces) {
  const std::vector<OrganizationEntity> loaded = {{"a", "Студия ЁЖИК", "k1"}, {"b", "Dance STUDIO", "k2"}};
  EXPECT_EQ(OrganizationFormValidator::isNameTaken(GetParam().typed, loaded, GetParam().excludeId), GetParam().taken);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameTakenInList,
    ::testing::Values(TakenCase{"CyrillicOtherCaseAndSpaces", "  студия ёжик\t", "", true},
                      TakenCase{"LatinOtherCase", "dance studio", "", true},
                      TakenCase{"OwnNameLeftOut", "студия ёжик", "a", false},
                      TakenCase{"OtherNameStillSeen", "DANCE studio", "a", true},
                      // Ё and Е are different letters to the user.
                      TakenCase{"YoIsNotYe", "студия ежик", "", false},
                      TakenCase{"PrefixIsNotTaken", "Студия", "", false},
                      TakenCase{"InnerSpacesCount", "Dance  Studio", "", false}),
    [](const ::testing::TestParamInfo<TakenCase>& info) { return std::string(info.param.name); });

TEST(NameTakenInList, AnEmptyListTakesNothing) {
  EXPECT_FALSE(OrganizationFormValidator::isNameTaken("Студия", {}));
}

}  // namespace
}  // namespace klemvora
