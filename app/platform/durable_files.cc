#include "platform/durable_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace klemvora {

namespace {

std::atomic<FileChangeHook> fileChangeHook{nullptr};

void beforeChange() {
  if (const FileChangeHook hook = fileChangeHook.load()) hook();
}

// A folder's entries reach the disk with an fsync of the folder itself.
void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

void durableRename(const std::filesystem::path& from, const std::filesystem::path& to) {
  beforeChange();
  // renameat2's RENAME_NOREPLACE is not on every file system; the one writer
  // of these names checks first.
  if (std::filesystem::exists(to)) {
    throw std::filesystem::filesystem_error("rename", from, to, std::make_error_code(std::errc::file_exists));
  }
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    throw std::filesystem::filesystem_error("rename", from, to, std::error_code(errno, std::generic_category()));
  }
  syncFolder(to.parent_path());
}

bool durableRemove(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return false;
  beforeChange();
  const bool removed = std::filesystem::remove(file);
  syncFolder(file.parent_path());
  return removed;
}

void setFileChangeHook(FileChangeHook hook) { fileChangeHook.store(hook); }

}  // namespace klemvora
