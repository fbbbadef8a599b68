/*
 * Runs the two input filters, one against leading zeros and one against white space, over the
 * state of a field just after an edit. Each case gives text and caret together, because a filter
 * that removes characters must also move the caret by the number removed in front of it. The
 * filters see only the result of an edit, so typing, pasting and deleting are all expressed as
 * such a result.
 */
#include "core/utils/app_input_formatters.h"

#include <gtest/gtest.h>

#include <string>

#include "core/utils/text.h"

namespace klemvora {
namespace {

// Both values are {text, caret}, with the caret counted in characters from the start of the text.
struct EditCase {
  const char* name;
  TextEditingValue edited;  // the field right after the user's edit
  TextEditingValue shown;   // what the filter leaves in the field
};

// Compares text and caret in one go; the trace adds the case's name to a failure, since all cases
// share this line.
void check(const TextInputFormatter& formatter, const EditCase& c) {
  SCOPED_TRACE(c.name);
  EXPECT_EQ(formatter.formatEditUpdate(c.edited), c.shown);
}

// The caret loses the removed zeros that stood before it: "0077" with caret 3 drops two and gives
// 1, while "0007" with caret 1 stands inside the run and gives 0. In "000" the last zero is kept,
// so only two go and caret 3 becomes 1. Caret 9 in "07" counts as 2, the text's end, before the
// one zero is taken off.
TEST(DenyLeadingZeros, TypingPastingAndDeleting) {
  const EditCase cases[] = {
      {"a lone zero stays", {"0", 1}, {"0", 1}},
      {"5 typed behind a zero replaces it", {"05", 2}, {"5", 1}},
      {"a second zero collapses", {"00", 2}, {"0", 1}},
      {"zeros only keep the last one", {"000", 3}, {"0", 1}},
      {"leading zeros of a number go", {"007", 3}, {"7", 1}},
      {"inner and trailing zeros stay", {"100", 3}, {"100", 3}},
      {"a digit typed in front of a zero", {"50", 1}, {"50", 1}},
      {"empty", {"", 0}, {"", 0}},
      {"pasting a padded number", {"0012", 4}, {"12", 2}},
      {"caret inside the removed run goes to its start", {"0007", 1}, {"7", 0}},
      {"caret after the run moves left by the run", {"0077", 3}, {"77", 1}},
      {"deleting the leading 1 of 105", {"05", 0}, {"5", 0}},
      {"deleting the leading 1 of 1000", {"000", 0}, {"0", 0}},
      {"deleting the 1 of 1005", {"005", 0}, {"5", 0}},
      {"deleting the last digit of 05 leaves 0", {"0", 1}, {"0", 1}},
      {"a caret past the end is clamped", {"07", 9}, {"7", 1}},
      {"only zeros at the very start count", {"a00", 3}, {"a00", 3}},
  };
  for (const EditCase& c : cases) check(AppInputFormatters::denyLeadingZeros(), c);
}

// Only spaces before the caret move it: " x y " with caret 5 has three and gives 2. The emoji's
// expected literal is split before "a" because a hex escape would otherwise take that letter as
// another digit.
TEST(DenySpaces, TypingPastingAndDeleting) {
  const EditCase cases[] = {
      {"a pasted space in the middle of a password", {"ab cd", 3}, {"abcd", 2}},
      {"caret before the space stays", {"ab cd", 1}, {"abcd", 1}},
      {"caret after the text moves with it", {"ab cd", 5}, {"abcd", 4}},
      {"a pasted text with spaces everywhere", {" x y ", 5}, {"xy", 2}},
      {"a typed space at the end", {"abc ", 4}, {"abc", 3}},
      {"a run of spaces with the caret inside it", {"a   b", 2}, {"ab", 1}},
      {"deleting a character of a clean text", {"ac", 1}, {"ac", 1}},
      {"the caret counts characters, not bytes", {"па ро", 3}, {"паро", 2}},
      {"an emoji is one caret step", {"\xF0\x9F\x98\x80 a", 2}, {"\xF0\x9F\x98\x80" "a", 1}},
      {"empty", {"", 0}, {"", 0}},
  };
  for (const EditCase& c : cases) check(AppInputFormatters::denySpaces(), c);
}

// "\s" of ECMAScript regular expressions: these go, the look-alikes stay.
TEST(DenySpaces, RemovesEveryWhiteSpaceCharacterOfThePattern) {
  const char32_t removed[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xA0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
                              0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F,
                              0x205F, 0x3000, 0xFEFF};
  // Each character is tried alone between two letters with the caret right behind it, so removal
  // must take the caret from 2 to 1.
  for (char32_t c : removed) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    // The variable may share its name with the namespace: before "::" the compiler looks only for
    // namespaces and types.
    const std::string text = "a" + text::toUtf8(std::u32string{c}) + "b";
    EXPECT_EQ(AppInputFormatters::denySpaces().formatEditUpdate({text, 2}), (TextEditingValue{"ab", 1}));
  }
  // These must come through with text and caret both unchanged.
  for (char32_t c : {char32_t{0x200B}, char32_t{0x180E}, char32_t{0x2060}, char32_t{U'_'}}) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    const std::string text = "a" + text::toUtf8(std::u32string{c}) + "b";
    EXPECT_EQ(AppInputFormatters::denySpaces().formatEditUpdate({text, 2}), (TextEditingValue{text, 2}));
  }
}

}  // namespace
}  // namespace klemvora
