#include "features/organizations/domain/organization_name.h"

#include <glib.h>

#include "core/utils/text.h"

namespace klemvora {

bool isNameControlCharacter(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;  // C0, DEL and C1
  switch (c) {
    case 0x061C:  // Arabic letter mark
    case 0x200E:  // left-to-right mark
    case 0x200F:  // right-to-left mark
    case 0x2028:  // line separator
    case 0x2029:  // paragraph separator
      return true;
    default:
      break;
  }
  return (c >= 0x202A && c <= 0x202E)     // embeddings, overrides and their end
         || (c >= 0x2066 && c <= 0x2069);  // isolates and their end
}

FilteringTextInputFormatter::Ranges organizationNameNoise(std::u32string_view text) {
  FilteringTextInputFormatter::Ranges ranges;
  const auto add = [&](std::size_t begin, std::size_t end) {
    if (!ranges.empty() && ranges.back().second == begin) {
      ranges.back().second = end;
    } else {
      ranges.emplace_back(begin, end);
    }
  };
  // Every match of "^\s|\s{2,}", taken left to right as a global replace
  // takes them: the first alternative wins at the start, so "  a" keeps one
  // space there, while "   a" loses all three. Control characters go first,
  // so they never count as spaces of a run.
  std::size_t i = 0;
  bool atStart = true;
  while (i < text.size()) {
    if (isNameControlCharacter(text[i])) {
      add(i, i + 1);
      ++i;
      continue;
    }
    if (!text::isPatternSpace(text[i])) {
      atStart = false;
      ++i;
      continue;
    }
    if (atStart) {
      add(i, i + 1);
      atStart = false;
      ++i;
      continue;
    }
    std::size_t end = i;
    std::size_t spaces = 0;
    while (end < text.size() && (text::isPatternSpace(text[end]) || isNameControlCharacter(text[end]))) {
      if (!isNameControlCharacter(text[end])) ++spaces;
      ++end;
    }
    if (spaces >= 2) {
      add(i, end);
    } else {
      for (std::size_t j = i; j < end; ++j) {
        if (isNameControlCharacter(text[j])) add(j, j + 1);
      }
    }
    i = end;
  }
  return ranges;
}

std::string cleanOrganizationName(std::string_view name) {
  std::u32string kept;
  for (const char32_t c : text::toUtf32(name)) {
    if (!isNameControlCharacter(c)) kept.push_back(c);
  }
  return std::string(text::trim(text::toUtf8(kept)));
}

std::string organizationNameKey(std::string_view name) {
  const std::string clean = cleanOrganizationName(name);
  gchar* normal = g_utf8_normalize(clean.data(), static_cast<gssize>(clean.size()), G_NORMALIZE_NFC);
  if (normal == nullptr) return clean;  // not valid UTF-8: compared as it is
  gchar* folded = g_utf8_casefold(normal, -1);
  std::string key(folded);
  g_free(folded);
  g_free(normal);
  return key;
}

}  // namespace klemvora
