// like_folded: the case-blind LIKE the name searches run, in every alphabet.

#include "database/unicode_like.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "database/sqlite_handle.h"
#include "support/param_names.h"

namespace klemvora {
namespace {

class LikeFolded {
 public:
  LikeFolded() {
    sqlite3* raw = nullptr;
    checkSqlite(raw, sqlite3_open(":memory:", &raw));
    db_ = SqliteHandle(raw);
    registerUnicodeLike(raw);
  }

  [[nodiscard]] bool matches(const std::string& pattern, const std::string& text) const {
    Statement like(db_.get(), "SELECT like_folded(?, ?)");
    like.bind(1, SqlValue(pattern));
    like.bind(2, SqlValue(text));
    EXPECT_TRUE(like.step());
    return sqlite3_column_int(like.get(), 0) == 1;
  }

 private:
  SqliteHandle db_;
};

std::string utf8Of(gunichar c) {
  char out[8] = {};
  return std::string(out, static_cast<std::size_t>(g_unichar_to_utf8(c, out)));
}

struct Case {
  const char* name;
  const char* pattern;
  const char* text;
  bool matches;
};

class LikeFoldedCases : public ::testing::TestWithParam<Case> {};

TEST_P(LikeFoldedCases, Match) {
  const Case& c = GetParam();
  EXPECT_EQ(LikeFolded().matches(c.pattern, c.text), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LikeFoldedCases,
    ::testing::Values(Case{"CyrillicLowerInUpper", "%ан%", "АННА", true}, Case{"CyrillicUpperInLower", "%АН%", "анна", true},
                      Case{"YoBothWays", "%ЁЖ%", "ёжик", true}, Case{"YoIsNotYe", "%ё%", "Елена", false},
                      Case{"LatinAndMarks", "%ÉCOLE%", "école", true}, Case{"GreekFinalSigma", "%Σ%", "σ", true},
                      Case{"UnderscoreIsOneLetter", "_", "Ж", true}, Case{"PercentInTheMiddle", "А%я", "Анастасия", true},
                      Case{"NotContained", "%юля%", "Юлиана", false}, Case{"EmptyText", "%а%", "", false},
                      Case{"IllFormedBytesMatchNothing", "%а%", "\xD0\xFF\xC3", false},
                      Case{"CutLetterAtTheEnd", "%п%", "Пётр\xD0", true}),
    testing::CaseName());

// Every one- and two-byte letter folds as GLib folds it, so the fast path for
// the common alphabets cannot drift from the general one; foldCase, which
// the stored names and the queries go through, folds it the same way.
TEST(LikeFolded, EveryTwoByteLetterFoldsAsGLibDoes) {
  const LikeFolded like;
  for (gunichar c = 0x41; c < 0x800; ++c) {
    if (!g_unichar_isalpha(c) || c == '%' || c == '_') continue;
    EXPECT_TRUE(like.matches(utf8Of(g_unichar_tolower(c)), utf8Of(c))) << "U+" << std::hex << c;
    EXPECT_TRUE(like.matches(utf8Of(c), utf8Of(g_unichar_tolower(c)))) << "U+" << std::hex << c;
    EXPECT_EQ(foldCase(utf8Of(c)), utf8Of(g_unichar_tolower(c))) << "U+" << std::hex << c;
  }
}

// fold_case in SQL is foldCase; an ill-formed byte becomes U+FFFD, as
// like_folded reads it, so what is stored is always well-formed text.
TEST(FoldCase, SqlAndCxxAgreeAndIllFormedBytesBecomeReplacementCharacters) {
  struct FoldCase {
    const char* text;
    const char* folded;
  };
  const FoldCase cases[] = {
      {"", ""},
      {"ЁЛКА Ёж", "ёлка ёж"},
      {"Ivan O'Brien-Smith", "ivan o'brien-smith"},
      {"ÉCOLE ΣΟΦΊΑ", "école σοφία"},
      {"\xE2\x84\xAA", "k"},  // KELVIN SIGN, three bytes, folds to one
      {"Пётр\xD0", "пётр\xEF\xBF\xBD"},
      {"\xFF\xD0\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  sqlite3* raw = nullptr;
  checkSqlite(raw, sqlite3_open(":memory:", &raw));
  const SqliteHandle db(raw);
  registerUnicodeLike(raw);
  for (const FoldCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(foldCase(c.text), c.folded);
    Statement fold(raw, "SELECT fold_case(?)");
    fold.bind(1, SqlValue(std::string(c.text)));
    ASSERT_TRUE(fold.step());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(fold.get(), 0)),
                          static_cast<std::size_t>(sqlite3_column_bytes(fold.get(), 0))),
              c.folded);
  }
  Statement null(raw, "SELECT fold_case(NULL) IS NULL");
  ASSERT_TRUE(null.step());
  EXPECT_EQ(sqlite3_column_int(null.get(), 0), 1);
}

}  // namespace
}  // namespace klemvora
