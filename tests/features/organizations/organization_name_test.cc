// What an organization's name may hold and when two names are the same: the
// field's filter, the cleaning every write gets, and the comparison.

#include "features/organizations/domain/organization_name.h"

#include <gtest/gtest.h>

#include "core/utils/text.h"
#include "features/organizations/organizations_test_support.h"

namespace klemvora {
namespace {

// Both texts are UTF-8, and `kept` is what must remain of `typed` once the noise is cut out. As C
// strings they end at the first zero byte.
struct FilterCase {
  const char* name;
  const char* typed;
  const char* kept;
};

// The field's text after the filter ran over `typed`.
std::string filtered(const std::string& typed) {
  // The noise ranges are positions in the UTF-32 text, one per code point. Applied to the UTF-8
  // bytes, where a Cyrillic letter takes two, they would cut letters in half.
  const std::u32string text = text::toUtf32(typed);
  std::u32string kept;
  std::size_t next = 0;
  // Each range is half open, and the loop needs them in ascending order without overlap: `begin -
  // next` is unsigned and would wrap if a range started before the last one ended. For "Йога
  // центр" a range of 4 to 7 copies the first four letters and moves `next` to 7.
  for (const auto& [begin, end] : organizationNameNoise(text)) {
    kept.append(text, next, begin - next);
    next = end;
  }
  // The rest after the last range, "центр" in that example. With no ranges `next` is still 0 and
  // the whole text is copied.
  kept.append(text, next);
  return text::toUtf8(kept);
}

// GoogleTest finds this by argument type, so it has to stay in the namespace of the struct;
// failures then show the case's name.
void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.name; }

class NameFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(NameFilter, KeepsWhatTheUserMeant) { EXPECT_EQ(filtered(GetParam().typed), GetParam().kept); }

// The space cases fit two rules: a space at the very start goes, and a run of two or more goes
// whole. Of two leading spaces the first falls to the first rule, and the one left is no longer a
// run, so it stays. Controls do not break a run: in "Йога \n центр" both spaces go with the line
// break, while the lone space in "Йога \n" stays.
const FilterCase kFilterCases[] = {
    {"PlainName", "Студия танца", "Студия танца"},
    {"OneLeadingSpace", " Йога", "Йога"},
    {"TwoLeadingSpacesKeepOne", "  Йога", " Йога"},
    {"RunOfSpaces", "Йога   центр", "Йогацентр"},
    {"LineBreakInside", "Йога\nцентр", "Йогацентр"},
    {"TabInside", "Йога\tцентр", "Йогацентр"},
    {"CarriageReturnAndNul", "Й\r\x01ога", "Йога"},
    {"DeleteAndC1Controls", "Йо\x7fга\xc2\x85", "Йога"},
    {"RightToLeftOverride", "\xe2\x80\xae" "агоЙ", "агоЙ"},
    {"EmbeddingsAndIsolates", "\xe2\x80\xaaЙ\xe2\x80\xac\xe2\x81\xa6ога\xe2\x81\xa9", "Йога"},
    {"DirectionMarks", "Йога\xe2\x80\x8f\xe2\x80\x8e\xd8\x9c", "Йога"},
    {"LineSeparator", "Йога\xe2\x80\xa8" "центр", "Йогацентр"},
    {"ControlInsideSpaces", "Йога \n центр", "Йогацентр"},
    {"SingleSpaceAroundAControlStays", "Йога \n", "Йога "},
    {"CombiningMarksStay", "И\xcc\x86ога", "И\xcc\x86ога"},
};

INSTANTIATE_TEST_SUITE_P(Typed, NameFilter, ::testing::ValuesIn(kFilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OrganizationName, CleaningDropsControlsAndTrimsButKeepsTheRest) {
  // Unlike the filter, cleaning trims both ends completely, so neither of the two leading spaces
  // survives. The inner line break is dropped with no space in its place, which joins the words.
  EXPECT_EQ(cleanOrganizationName("  \xe2\x80\xae" "Студия\nЙоги\t "), "СтудияЙоги");
  // Decomposed letters are stored as typed: only the comparison normalizes.
  EXPECT_EQ(cleanOrganizationName("И\xcc\x86ога"), "И\xcc\x86ога");
}

struct SameNameCase {
  const char* name;
  const char* a;
  const char* b;
  bool same;
};

void PrintTo(const SameNameCase& c, std::ostream* out) { *out << c.name; }

class NameComparison : public ::testing::TestWithParam<SameNameCase> {};

TEST_P(NameComparison, FoldsCaseAndNormalForm) {
  // Only equality of the keys is checked, never their text, so the key's form may change as long
  // as the same names still meet.
  EXPECT_EQ(organizationNameKey(GetParam().a) == organizationNameKey(GetParam().b), GetParam().same);
}

// "Straße" needs full case folding, where one letter becomes two; lowercasing alone would leave it
// different from "STRASSE". Ё can be decomposed into Е and a mark, so the key may normalize marks
// but must not strip them, or "Ёлка" would equal "Елка".
const SameNameCase kSameNameCases[] = {
    {"DecomposedShortI", "И\xcc\x86ога", "Йога", true},
    {"DecomposedAndUpperCase", "И\xcc\x86ОГА", "йога", true},
    {"CyrillicCase", "СТУДИЯ", "студия", true},
    {"LatinSharpS", "Straße", "STRASSE", true},
    {"HiddenOverride", "Йога\xe2\x80\xae", "Йога", true},
    {"SurroundingSpaces", "  Йога ", "Йога", true},
    {"EAndYo", "Ёлка", "Елка", false},
    {"DifferentWords", "Йога", "Йога 2", false},
};

INSTANTIATE_TEST_SUITE_P(Names, NameComparison, ::testing::ValuesIn(kSameNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The registry stores the cleaned name and finds the decomposed twin taken.
TEST(OrganizationName, RegistryStoresCleanNamesAndSeesTwinsAsTaken) {
  testing::OrganizationsWorld world;
  const std::string id = world.repository.create("\xe2\x80\xae" "Йога\nцентр");
  EXPECT_EQ(world.repository.getById(id)->name, "Йогацентр");
  EXPECT_TRUE(world.repository.isNameTaken("ЙОГАЦЕНТР", ""));
  // With its own id left out, the organization does not block its own name.
  EXPECT_FALSE(world.repository.isNameTaken("ЙОГАЦЕНТР", id));

  const std::string yoga = world.repository.create("Йога");
  EXPECT_TRUE(world.repository.isNameTaken("и\xcc\x86ога", "")) << "the decomposed spelling is the same name";
  auto db = world.repository.openTenantDatabase(*world.repository.getById(yoga));
  // The new name differs from the stored one only by characters that cleaning removes, so both the
  // registry row and the organization's own database must still read "Йога".
  ASSERT_TRUE(world.repository.update(yoga, "Йога\xe2\x80\xae\t", *db));
  EXPECT_EQ(world.repository.getById(yoga)->name, "Йога");
  EXPECT_EQ(db->organizationMetas().select().at(0).name, "Йога");
}

}  // namespace
}  // namespace klemvora
