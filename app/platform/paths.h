#pragma once

// Where the application keeps its files on this desktop.

#include <filesystem>

namespace klemvora {

// The per-user application-support folder: the XDG data folder plus the
// application id. It is only named here; the caller creates it when it writes.
[[nodiscard]] std::filesystem::path applicationSupportDir();

}  // namespace klemvora
