#pragma once

// The stored form of a class's start and end: the local wall-clock reading as
// "YYYY-MM-DDTHH:MM:SS.mmm", with no zone. Texts of this one shape sort in
// time order, so lists filter and order on the text itself, and the first ten
// characters are the class's local date.
//
// A class time is a wall-clock value throughout: it is never turned into an
// instant and back, so a clock change can neither move a stored class nor
// make two readings of one text differ.

#include <optional>
#include <string>
#include <string_view>

#include "core/utils/date_extensions.h"

namespace klemvora {

// The text of `value`, milliseconds cut toward the earlier time.
[[nodiscard]] std::string formatClassTime(dates::LocalTime value);

// The reading of a text of exactly that shape, with a real calendar date and
// a time of day from 00:00:00.000 to 23:59:59.999; nothing for any other text.
// parseClassTime(formatClassTime(t)) gives t cut to milliseconds, and
// formatClassTime(parseClassTime(s)) gives s back.
[[nodiscard]] std::optional<dates::LocalTime> parseClassTime(std::string_view text);

}  // namespace klemvora
