#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace klemvora::text {

// Field limits and trimming follow the rules users see in other editors of the
// same data: lengths are counted in UTF-16 code units, and "blank" means made
// only of Unicode white space (or the byte-order mark a paste may carry along).

// The characters of the Unicode White_Space property.
[[nodiscard]] bool isUnicodeWhiteSpace(char32_t c);

// What trimming removes at both ends: White_Space plus U+FEFF.
[[nodiscard]] bool isTrimmable(char32_t c);

// What "\s" of the usual regular expressions matches: the trimmable
// characters except the old next-line control U+0085.
[[nodiscard]] bool isPatternSpace(char32_t c);

// `utf8` without trimmable characters at either end. The result views `utf8`.
[[nodiscard]] std::string_view trim(std::string_view utf8);

// The number of UTF-16 code units of `utf8`: one per character of the Basic
// Multilingual Plane (every Cyrillic or Latin letter), two per character
// beyond it. An ill-formed byte counts as one U+FFFD.
[[nodiscard]] std::size_t utf16Length(std::string_view utf8);

// Decoding and encoding between UTF-8 and code points. Ill-formed input
// (stray continuation bytes, overlong forms, encoded surrogates, truncated
// sequences) decodes to U+FFFD, one per offending byte, so a caller never
// reads past the end or loses the rest of the text.
[[nodiscard]] std::u32string toUtf32(std::string_view utf8);
[[nodiscard]] std::string toUtf8(std::u32string_view codePoints);

// The sign shown for a period without an end ("по ∞") or a count without a
// limit ("из ∞").
inline constexpr std::string_view kNoLimitSign = "∞";

// `shown` as speech should say it: speech reads the bare sign as a symbol,
// so "по ∞" becomes "бессрочно", "из ∞" "из неограниченного количества" and
// any other "∞" "без ограничений". Text without the sign stays as it is.
[[nodiscard]] std::string spoken(std::string_view shown);

}  // namespace klemvora::text
