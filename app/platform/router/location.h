#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace klemvora {

// Where the application is: a path with optional query parameters, such as
// "/organization/<id>/tickets?studentId=<id>".
//
// Path segments and query values are percent-decoded ("+" in the query is a
// space). A query parameter that is present with an empty value ("?studentId=",
// or "?studentId") is an empty text, which is not the same as an absent one.
// When a name occurs more than once, the last value counts.
class Location {
 public:
  // "/" with no query.
  Location();
  // Parses a location. Gives none for text that does not start with "/", for
  // a broken percent escape and for escapes that do not decode to UTF-8.
  // A fragment ("#...") is dropped, and so is one trailing "/" after a path.
  static std::optional<Location> parse(std::string_view text);
  // A location kept as the given text, for a page that shows a location
  // that could not be understood.
  static Location unparsed(std::string text);

  // The location as text: the path as given (still encoded), then the query.
  [[nodiscard]] const std::string& uri() const { return uri_; }
  // The decoded path segments; "/" has none.
  [[nodiscard]] const std::vector<std::string>& segments() const { return segments_; }
  // The encoded segments, for building locations from a part of the path.
  [[nodiscard]] const std::vector<std::string>& rawSegments() const { return rawSegments_; }
  [[nodiscard]] std::optional<std::string> queryParameter(std::string_view name) const;
  [[nodiscard]] bool valid() const { return valid_; }

  friend bool operator==(const Location& a, const Location& b) { return a.uri_ == b.uri_; }

 private:
  std::string uri_;
  std::string path_;
  std::vector<std::string> segments_;
  std::vector<std::string> rawSegments_;
  std::vector<std::pair<std::string, std::string>> query_;
  bool valid_ = true;
};

// Percent-decodes `text` ("+" as a space when asked). Gives none for a broken
// escape or a result that is not UTF-8.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace);
// Percent-encodes everything but the unreserved characters of RFC 3986, for
// putting an id or a text into a path segment or a query value.
std::string percentEncode(std::string_view text);

}  // namespace klemvora
