#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace klemvora {

// A text field's content right after an edit: its UTF-8 text and the caret,
// counted in characters (code points) as GTK's editable positions are.
struct TextEditingValue {
  std::string text;
  std::size_t caret = 0;

  bool operator==(const TextEditingValue&) const = default;
};

// Rewrites a field's value after each edit: typing, pasting and deleting alike.
class TextInputFormatter {
 public:
  virtual ~TextInputFormatter() = default;
  [[nodiscard]] virtual TextEditingValue formatEditUpdate(const TextEditingValue& edited) const = 0;
};

// Removes every match of a pattern from the whole text and keeps the caret
// beside the same remaining character: characters removed before the caret
// move it left, a caret inside a removed run lands where the run was.
class FilteringTextInputFormatter final : public TextInputFormatter {
 public:
  // [begin, end) character ranges to remove, ascending and not overlapping.
  using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
  using Matcher = Ranges (*)(std::u32string_view text);

  explicit FilteringTextInputFormatter(Matcher matcher) : matcher_(matcher) {}

  [[nodiscard]] TextEditingValue formatEditUpdate(const TextEditingValue& edited) const override;

 private:
  Matcher matcher_;
};

// The shared filters, each built on first use.
class AppInputFormatters {
 public:
  AppInputFormatters() = delete;

  // Leading zeros go, but a text of zeros only keeps its last one:
  // "007" becomes "7", "000" becomes "0", "0" and "100" stay.
  [[nodiscard]] static const TextInputFormatter& denyLeadingZeros();

  // Every white-space character goes, wherever it is (the set of "\s" in
  // ECMAScript regular expressions).
  [[nodiscard]] static const TextInputFormatter& denySpaces();
  // A whole number as typed into a count or an amount: every character but
  // the digits 0-9 goes, then the leading zeros ("0a07" gives "7").
  [[nodiscard]] static const TextInputFormatter& digitsWithoutLeadingZeros();
};

}  // namespace klemvora
