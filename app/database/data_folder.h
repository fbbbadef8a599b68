#pragma once

// The folder of the application's databases: private to the user, and the
// one check that tells a new installation's system database from a damaged
// one before anything is written to it.

#include <filesystem>

namespace klemvora {

// Makes `folder` (and missing parents) with mode 0700, or takes group and
// other access away from an existing one. Raises StateError when it cannot.
void prepareDataFolder(const std::filesystem::path& folder);

// Whether the system database of `folder` may get the new-file step.
enum class SystemFileState {
  kNew,       // missing, or empty with no organization file beside it
  kExisting,  // has bytes: it must open with its schema
};

// An empty system database beside organization files ("org_*.sqlite") is the
// registry of those organizations lost, not a new installation: rebuilding
// it would hide them. That raises DamagedFileError and changes nothing.
[[nodiscard]] SystemFileState inspectSystemDatabase(const std::filesystem::path& folder);

// Whether `name` is an organization's database file or a temporary one of
// the registry ("org_…sqlite").
[[nodiscard]] bool isOrganizationFileName(const std::string& name);

}  // namespace klemvora
