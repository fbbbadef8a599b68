/*
 * Turns text into a checked location: `parse` cuts off the fragment, separates path from query,
 * and sends each piece through `split` and then `percentDecode`, where one bad piece rejects the
 * whole text. Path segments are kept both decoded, for comparing, and raw, for building a path
 * that can be parsed again. `percentEncode` goes the other way for a single piece.
 */
#include "platform/router/location.h"

#include <glib.h>

namespace klemvora {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Empty pieces are kept, so "a//b" gives three parts and an empty text gives one. The parts are
// views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must be there: "%4" ends too early, while "%41" gives 4 * 16 + 1 = 65, an "A".
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hexDigit(text[i + 1]);
      const int low = hexDigit(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      decoded.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      decoded.push_back(' ');
    } else {
      decoded.push_back(c);
    }
  }
  // Checked on the whole result, because one character can span several escapes ("%C3%A9"). A
  // decoded zero byte fails here too.
  if (!g_utf8_validate(decoded.data(), static_cast<gssize>(decoded.size()), nullptr)) return std::nullopt;
  return decoded;
}

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    // `char` may be signed; without the cast a byte above 0x7F could give a negative index into
    // `kHex`.
    const auto byte = static_cast<unsigned char>(c);
    if (g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[byte >> 4]);
      encoded.push_back(kHex[byte & 0x0F]);
    }
  }
  return encoded;
}

Location::Location() : uri_("/"), path_("/") {}

Location Location::unparsed(std::string text) {
  Location location;
  location.uri_ = text;
  location.path_ = std::move(text);
  location.valid_ = false;
  return location;
}

std::optional<Location> Location::parse(std::string_view text) {
  if (text.empty() || text.front() != '/') return std::nullopt;
  // The fragment goes first, so that a "?" inside it does not start a query.
  if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) text = text.substr(0, hash);
  std::string_view path = text;
  std::string_view query;
  bool hasQuery = false;
  if (const std::size_t question = text.find('?'); question != std::string_view::npos) {
    path = text.substr(0, question);
    query = text.substr(question + 1);
    hasQuery = true;
  }
  if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);

  Location location;
  location.path_ = std::string(path);
  if (path.size() > 1) {
    // Splitting comes before decoding, so an encoded slash ("%2F") stays inside its segment.
    for (const std::string_view raw : split(path.substr(1), '/')) {
      auto decoded = percentDecode(raw, false);
      if (!decoded) return std::nullopt;
      location.rawSegments_.emplace_back(raw);
      location.segments_.push_back(std::move(*decoded));
    }
  }
  if (hasQuery && !query.empty()) {
    for (const std::string_view pair : split(query, '&')) {
      if (pair.empty()) continue;
      const std::size_t equals = pair.find('=');
      auto name = percentDecode(pair.substr(0, equals), true);
      auto value = percentDecode(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1), true);
      if (!name || !value) return std::nullopt;
      location.query_.emplace_back(std::move(*name), std::move(*value));
    }
  }
  // Built from the trimmed path, so "/a/?" and "/a" compare equal.
  location.uri_ = location.path_;
  if (hasQuery && !query.empty()) {
    location.uri_ += '?';
    location.uri_ += query;
  }
  return location;
}

std::optional<std::string> Location::queryParameter(std::string_view name) const {
  for (auto it = query_.rbegin(); it != query_.rend(); ++it) {
    if (it->first == name) return it->second;
  }
  return std::nullopt;
}

}  // namespace klemvora
