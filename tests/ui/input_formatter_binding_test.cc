// The input filters bound to a real Gtk::Entry: typing, pasting and deleting
// through the entry's own key-binding signals, with the caret where the user
// expects it.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>
#include <vector>

#include "core/presentation/input_formatter_binding.h"
#include "core/utils/app_input_formatters.h"
#include "support/param_names.h"

namespace klemvora {
namespace {

// Drives the filters through GTK's own edit signals and checks the text, the caret and what change
// listeners saw on the way. A table row gives the filter, the starting text and caret, one edit
// and the expected outcome. The order in the parameterized test matters: the filter is attached
// before the starting text is set, so that text passes through it too, and the listener is
// connected last, so it records just the edit. Two plain tests after it cover text set by code and
// the ready-made number field.
enum class Edit { type, backspace, deleteForward };

// One edit and its outcome. Both carets count characters: in "привет" caret 2 stands after "пр",
// which is four bytes. The typed text is read for Edit::type alone, so the deletion rows leave it
// empty.
struct Case {
  const char* name;
  const TextInputFormatter& (*formatter)();
  const char* initial;
  int caret;
  Edit edit;
  const char* typed;
  const char* text;
  int expectedCaret;
};

void perform(Gtk::Entry& entry, Edit edit, const char* typed) {
  switch (edit) {
    case Edit::type:
      // What the entry does for a typed or pasted text: insert at the cursor.
      g_signal_emit_by_name(entry.gobj(), "insert-at-cursor", typed);
      break;
    case Edit::backspace:
      g_signal_emit_by_name(entry.gobj(), "backspace");
      break;
    case Edit::deleteForward:
      // The extra arguments must match the signal's signature, a delete type and a count, because
      // the compiler does not check them. A count of 1 removes one character after the caret.
      g_signal_emit_by_name(entry.gobj(), "delete-from-cursor", GTK_DELETE_CHARS, 1);
      break;
  }
}

class InputFormatterBinding : public ::testing::TestWithParam<Case> {};

TEST_P(InputFormatterBinding, FiltersTheWholeTextAndKeepsTheCaret) {
  const Case& c = GetParam();
  Gtk::Window window;
  Gtk::Entry entry;
  window.add(entry);
  window.show_all();
  attachInputFormatter(entry, c.formatter());
  entry.set_text(c.initial);
  entry.set_position(c.caret);
  std::vector<Glib::ustring> seen;
  // Records each state that listeners are shown, including states in the middle of the edit that
  // the final text would hide.
  entry.signal_changed().connect([&entry, &seen] { seen.push_back(entry.get_text()); });
  perform(entry, c.edit, c.typed);
  EXPECT_EQ(entry.get_text(), c.text);
  EXPECT_EQ(entry.get_position(), c.expectedCaret);
  // Listeners (validators, searches) must never see the field emptied on
  // the way: the filter rewrites only what differs.
  for (const Glib::ustring& text : seen) EXPECT_FALSE(text.empty() && !std::string(c.text).empty()) << c.name;
}

// The expected caret is the number of kept characters before it. Backspace at caret 1 in "105"
// leaves "05" with caret 0, and the filter then gives "5", still at 0. Typing "00" at caret 1 in
// "15" gives "1005" and caret 3, since zeros after the 1 are not leading.
const Case kCases[] = {
    {"space typed in the middle is dropped", &AppInputFormatters::denySpaces, "abcd", 2, Edit::type, " ", "abcd", 2},
    {"cyrillic: caret counts characters, not bytes", &AppInputFormatters::denySpaces, "привет", 2, Edit::type, " ",
     "привет", 2},
    {"pasted text loses its spaces", &AppInputFormatters::denySpaces, "ab", 2, Edit::type, "c d\te", "abcde", 5},
    {"pasted into the middle", &AppInputFormatters::denySpaces, "ад", 1, Edit::type, "б в г", "абвгд", 4},
    {"no-break space is a space too", &AppInputFormatters::denySpaces, "ab", 1, Edit::type, "\u00a0", "ab", 1},
    {"first zero stays", &AppInputFormatters::denyLeadingZeros, "", 0, Edit::type, "0", "0", 1},
    {"digit after a lone zero replaces it", &AppInputFormatters::denyLeadingZeros, "0", 1, Edit::type, "7", "7", 1},
    {"zero typed before digits goes", &AppInputFormatters::denyLeadingZeros, "15", 0, Edit::type, "0", "15", 0},
    {"backspace leaving leading zeros", &AppInputFormatters::denyLeadingZeros, "105", 1, Edit::backspace, "", "5", 0},
    {"backspace leaving only zeros keeps one", &AppInputFormatters::denyLeadingZeros, "100", 1, Edit::backspace, "",
     "0", 0},
    {"delete forward leaving leading zeros", &AppInputFormatters::denyLeadingZeros, "1005", 0, Edit::deleteForward, "",
     "5", 0},
    {"zeros inside the number stay", &AppInputFormatters::denyLeadingZeros, "15", 1, Edit::type, "00", "1005", 3},
    {"pasted letters never show", &AppInputFormatters::digitsWithoutLeadingZeros, "12", 1, Edit::type, "a3b", "132",
     2},
    {"pasted zeros and letters before digits", &AppInputFormatters::digitsWithoutLeadingZeros, "", 0, Edit::type,
     "0a0b5", "5", 1},
    {"only letters leave the number alone", &AppInputFormatters::digitsWithoutLeadingZeros, "40", 2, Edit::type,
     "руб", "40", 2},
};

INSTANTIATE_TEST_SUITE_P(Edits, InputFormatterBinding, ::testing::ValuesIn(kCases),
                         testing::CaseName());

// Text set by the program goes through the same filter.
TEST(InputFormatterBindingProgrammatic, SetTextIsFilteredToo) {
  Gtk::Entry entry;
  attachInputFormatter(entry, AppInputFormatters::denyLeadingZeros());
  entry.set_text("0042");
  EXPECT_EQ(entry.get_text(), "42");
}

// A number field: "0005" typed keeps "5", and a long paste stops at 15
// characters.
TEST(NumberField, DropsLeadingZerosAndHoldsFifteenCharacters) {
  Gtk::Entry entry;
  makeNumberField(entry);
  g_signal_emit_by_name(entry.gobj(), "insert-at-cursor", "0005");
  EXPECT_EQ(entry.get_text(), "5");
  // The field is emptied first, so the paste has the full fifteen places: of twenty digits the
  // first fifteen stay.
  entry.set_text("");
  g_signal_emit_by_name(entry.gobj(), "insert-at-cursor", "12345678901234567890");
  EXPECT_EQ(entry.get_text(), "123456789012345");
}

}  // namespace
}  // namespace klemvora
