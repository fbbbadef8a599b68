#pragma once

// Moves and removals of files that must survive a crash in the order they
// were made: each one is flushed to the folder before the next step runs.

#include <filesystem>

namespace klemvora {

// Renames `from` to `to` (replacing nothing: `to` must not exist) and
// flushes the folder. Raises std::filesystem::filesystem_error.
void durableRename(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes `file` when it is there and flushes its folder; answers whether it
// was there. Raises std::filesystem::filesystem_error.
bool durableRemove(const std::filesystem::path& file);

// Runs before each rename or removal made here. The crash test ends a child
// process at these points; nothing else sets it. Null to unset.
using FileChangeHook = void (*)();
void setFileChangeHook(FileChangeHook hook);

}  // namespace klemvora
