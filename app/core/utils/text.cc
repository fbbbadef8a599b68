/*
 * Text helpers that work on UTF-8 by code point. Trimming, measuring and conversion to UTF-32 all
 * walk the input through one decoder, which turns ill-formed bytes into U+FFFD and still moves
 * forward, so these walks finish on any input and agree on where characters begin. The phrase
 * replacement at the end compares bytes directly and does not decode.
 */
#include "core/utils/text.h"

#include <utility>

namespace klemvora::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t codePoint;
  std::size_t size;  // bytes consumed, at least 1
};

[[nodiscard]] bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes the character starting at `pos` (pos < utf8.size()).
Decoded decodeAt(std::string_view utf8, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(utf8[pos]);
  if (lead < 0x80) return {lead, 1};

  std::size_t size = 0;
  char32_t codePoint = 0;
  // The smallest code point that needs this many bytes. It exposes overlong forms: C0 AF would
  // decode to 0x2F, below 0x80, and is refused.
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    size = 2;
    codePoint = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    size = 3;
    codePoint = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    size = 4;
    codePoint = lead & 0x07;
    minimum = 0x10000;
  } else {
    return {kReplacement, 1};
  }
  // A sequence cut off by the end of the text consumes just its lead byte, as other malformed
  // input does. The bytes after it are then decoded afresh, so in E2 41 the "A" survives behind
  // one replacement character.
  if (utf8.size() - pos < size) return {kReplacement, 1};
  for (std::size_t i = 1; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(utf8[pos + i]);
    if (!isContinuation(byte)) return {kReplacement, 1};
    codePoint = (codePoint << 6) | (byte & 0x3F);
  }
  // Surrogates and values above 0x10FFFF fit the bit pattern but are not valid in UTF-8.
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return {kReplacement, 1};
  }
  return {codePoint, size};
}

}  // namespace

bool isUnicodeWhiteSpace(char32_t c) {
  switch (c) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
    case 0x0020: case 0x0085: case 0x00A0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool isTrimmable(char32_t c) { return c == 0xFEFF || isUnicodeWhiteSpace(c); }

// Differs from the trimming set by U+0085 alone: trim removes it at the ends, while the space
// filter leaves it in place.
bool isPatternSpace(char32_t c) { return c != 0x0085 && isTrimmable(c); }

std::string_view trim(std::string_view utf8) {
  // One forward pass: ill-formed UTF-8 cannot be decoded backwards reliably.
  std::size_t begin = utf8.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const Decoded d = decodeAt(utf8, pos);
    if (!isTrimmable(d.codePoint)) {
      // The initial begin, the text's size, means "nothing kept yet"; no character can start
      // there. Later kept characters move only end, so inner spaces remain.
      if (begin == utf8.size()) begin = pos;
      end = pos + d.size;
    }
    pos += d.size;
  }
  // A blank text gives an empty view at the end of the input. Either result points into the
  // caller's buffer and must not outlive it.
  if (begin == utf8.size()) return utf8.substr(utf8.size());
  return utf8.substr(begin, end - begin);
}

std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const Decoded d = decodeAt(utf8, pos);
    // Code points above 0xFFFF take a surrogate pair in UTF-16, so one emoji such as U+1F600
    // counts as 2.
    units += d.codePoint > 0xFFFF ? 2 : 1;
    pos += d.size;
  }
  return units;
}

std::u32string toUtf32(std::string_view utf8) {
  std::u32string out;
  // Each decoded character uses at least one byte, so the byte count is enough room and push_back
  // never reallocates.
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const Decoded d = decodeAt(utf8, pos);
    out.push_back(d.codePoint);
    pos += d.size;
  }
  return out;
}

std::string toUtf8(std::u32string_view codePoints) {
  std::string out;
  out.reserve(codePoints.size());
  for (char32_t c : codePoints) {
    // Replaced before encoding, so the output is well-formed UTF-8 even when the input holds
    // surrogates or out-of-range values.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string spoken(std::string_view shown) {
  // Longest first: the bare sign is what is left after the phrases.
  static constexpr std::pair<std::string_view, std::string_view> kWords[] = {
      {"по ∞", "бессрочно"},
      {"из ∞", "из неограниченного количества"},
      {kNoLimitSign, "без ограничений"},
  };
  std::string out;
  out.reserve(shown.size());
  std::size_t at = 0;
  while (at < shown.size()) {
    bool replaced = false;
    for (const auto& [sign, words] : kWords) {
      // Near the end substr returns a shorter piece, which simply fails to match. In "5 из ∞" the
      // "5 " is copied byte by byte, then the whole phrase is replaced at once.
      if (shown.substr(at, sign.size()) == sign) {
        out += words;
        at += sign.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += shown[at++];
  }
  return out;
}

}  // namespace klemvora::text
