#pragma once

// What the start-up error page and standard error say when the application
// cannot start: Russian words for each cause, and the technical detail
// (the store's or SQLite's own text) kept apart for standard error only.

#include <exception>
#include <filesystem>
#include <string>

namespace klemvora {

struct StartFailure {
  std::string title;   // one line: what went wrong
  std::string text;    // why, and what the user can do
  std::string detail;  // the raw cause; may be English or empty
};

// The system key could not be had: the secret store failed, timed out, has
// no entry for an existing file, or the fallback key is unusable.
[[nodiscard]] StartFailure describeKeyFailure(const std::exception_ptr& error);

// The system database in `folder` could not be opened or is damaged.
[[nodiscard]] StartFailure describeSystemDatabaseFailure(const std::exception_ptr& error,
                                                         const std::filesystem::path& folder);

// An organization's database `file` could not be opened or is damaged.
[[nodiscard]] StartFailure describeOrganizationFileFailure(const std::exception_ptr& error,
                                                           const std::filesystem::path& file);

// The data folder could not be made or made private.
[[nodiscard]] StartFailure describeDataFolderFailure(const std::exception_ptr& error,
                                                     const std::filesystem::path& folder);

// "Клемвора: <title>. <text> [<detail>]" on one line, for standard error.
[[nodiscard]] std::string startFailureLogLine(const StartFailure& failure);

}  // namespace klemvora
