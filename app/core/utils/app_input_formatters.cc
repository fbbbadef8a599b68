/*
 * Filters field edits in two steps: a matcher scans the decoded text for ranges to drop, then one
 * shared routine cuts them out and shifts the caret. Decoding to UTF-32 first makes range offsets
 * and the caret count the same unit, code points. The formatters are function-local statics, so
 * callers share one instance of each.
 */
#include "core/utils/app_input_formatters.h"

#include <algorithm>

#include "core/utils/text.h"

namespace klemvora {
namespace {

// "^0+(?!$)": the run of zeros at the start, but never up to the very end, so
// a text of zeros only keeps one. "^" matches only at the start of the text.
FilteringTextInputFormatter::Ranges leadingZeros(std::u32string_view text) {
  std::size_t zeros = 0;
  while (zeros < text.size() && text[zeros] == U'0') ++zeros;
  // "000" counts 3 zeros and gives {0, 2}; a lone "0" falls back to 0 and gives no range.
  if (zeros == text.size() && zeros > 0) --zeros;
  if (zeros == 0) return {};
  return {{0, zeros}};
}

FilteringTextInputFormatter::Ranges spaces(std::u32string_view text) {
  FilteringTextInputFormatter::Ranges ranges;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!text::isPatternSpace(text[i])) continue;
    // A match that touches the last range extends it, so two spaces in "a  b" give the single
    // range {1, 3}.
    if (!ranges.empty() && ranges.back().second == i) {
      ranges.back().second = i + 1;
    } else {
      ranges.emplace_back(i, i + 1);
    }
  }
  return ranges;
}

FilteringTextInputFormatter::Ranges nonDigits(std::u32string_view text) {
  FilteringTextInputFormatter::Ranges ranges;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= U'0' && text[i] <= U'9') continue;
    if (!ranges.empty() && ranges.back().second == i) {
      ranges.back().second = i + 1;
    } else {
      ranges.emplace_back(i, i + 1);
    }
  }
  return ranges;
}

class DigitsWithoutLeadingZeros final : public TextInputFormatter {
 public:
  [[nodiscard]] TextEditingValue formatEditUpdate(const TextEditingValue& edited) const override {
    static const FilteringTextInputFormatter digits(&nonDigits);
    // Non-digits go first because removing them can expose leading zeros: "a07" has none until the
    // "a" is gone.
    return AppInputFormatters::denyLeadingZeros().formatEditUpdate(digits.formatEditUpdate(edited));
  }
};

}  // namespace

TextEditingValue FilteringTextInputFormatter::formatEditUpdate(const TextEditingValue& edited) const {
  const std::u32string text = text::toUtf32(edited.text);
  const std::size_t caret = std::min(edited.caret, text.size());
  const Ranges ranges = matcher_(text);
  // Returning the original bytes here also leaves ill-formed UTF-8 as it was, since no re-encoding
  // takes place.
  if (ranges.empty()) return {edited.text, caret};

  std::u32string kept;
  kept.reserve(text.size());
  std::size_t newCaret = caret;
  std::size_t from = 0;
  for (const auto& [begin, end] : ranges) {
    kept.append(text, from, begin - from);
    // Compares the original caret, not newCaret, because ranges refer to the unfiltered text. For
    // "1 2 3" with the caret at 4, the ranges {1, 2} and {3, 4} each take one off, leaving 2 in
    // "123".
    if (caret >= end) {
      newCaret -= end - begin;
    } else if (caret > begin) {
      newCaret -= caret - begin;
    }
    from = end;
  }
  kept.append(text, from);
  return {text::toUtf8(kept), newCaret};
}

const TextInputFormatter& AppInputFormatters::denyLeadingZeros() {
  static const FilteringTextInputFormatter formatter(&leadingZeros);
  return formatter;
}

const TextInputFormatter& AppInputFormatters::denySpaces() {
  static const FilteringTextInputFormatter formatter(&spaces);
  return formatter;
}

const TextInputFormatter& AppInputFormatters::digitsWithoutLeadingZeros() {
  static const DigitsWithoutLeadingZeros formatter;
  return formatter;
}

}  // namespace klemvora
