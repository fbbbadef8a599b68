#pragma once

// What an organization's name may hold and when two names are the same.

#include <string>
#include <string_view>

#include "core/utils/app_input_formatters.h"

namespace klemvora {

// Characters the name field drops as they are typed or pasted: white space
// at the start and runs of two or more white-space characters ("^\s|\s{2,}"),
// every control character (line breaks and tabs among them), and the
// characters that change the direction of the text around them: a
// right-to-left override would turn the delete confirmation's sentence
// around the name.
[[nodiscard]] FilteringTextInputFormatter::Ranges organizationNameNoise(std::u32string_view text);

// Whether `c` is a control character or a direction control, dropped from
// names wherever they come from.
[[nodiscard]] bool isNameControlCharacter(char32_t c);

// The name as stored: control and direction characters removed, trimmed;
// otherwise what the user typed.
[[nodiscard]] std::string cleanOrganizationName(std::string_view name);

// The form two names are compared in: cleaned, in Unicode normal form C and
// case-folded, so "Йога" typed with a combining breve and with the one
// letter are the same name, as are "ЙОГА" and "йога".
[[nodiscard]] std::string organizationNameKey(std::string_view name);

}  // namespace klemvora
