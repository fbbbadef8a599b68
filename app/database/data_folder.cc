/*
 * Prepares the folder that holds the databases and decides from file metadata alone whether the
 * system database is new, existing or damaged. The decision reads sizes and names and opens no
 * database, so it leaves the files unchanged. Failures in both steps reach the caller as
 * exceptions with the path in the text.
 */
#include "database/data_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "core/di/encryption_key_manager.h"
#include "platform/errors.h"
#include "platform/str_cat.h"

namespace klemvora {

void prepareDataFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    // Parents the user did not have get the usual private mode of XDG folders.
    if (folder.has_parent_path()) {
      std::filesystem::create_directories(folder.parent_path(), ec);
      if (ec) throw StateError(strCat("Не удалось создать папку ", folder.parent_path().string(), ": ", ec.message()));
    }
    // EEXIST is accepted because the folder may appear between the check above and this call. The
    // umask can only remove bits from 0700, never add group or other access.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      throw StateError(strCat("Не удалось создать папку ", folder.string(), ": ", std::strerror(errno)));
    }
  }
  // An older folder, or one made under a loose umask, is tightened. Only the
  // folder: its files keep whatever mode they have, and none is readable
  // through a folder that others cannot enter.
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    throw StateError(strCat("Нет доступа к папке ", folder.string(), ": ", std::strerror(errno)));
  }
  // Only the owner's bits are kept: 0755 & 0077 is 0055, so the mode becomes 0700. A folder
  // already at 0700 skips chmod.
  if ((info.st_mode & 0077) != 0 && ::chmod(folder.c_str(), info.st_mode & 0700) != 0) {
    throw StateError(strCat("Не удалось закрыть папку ", folder.string(), " от других пользователей: ",
                            std::strerror(errno)));
  }
}

bool isOrganizationFileName(const std::string& name) {
  // The name must end in the suffix, so "org_1.sqlite" counts but "org_1.sqlite-wal" does not.
  return name.starts_with("org_") && name.ends_with(".sqlite");
}

SystemFileState inspectSystemDatabase(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / EncryptionKeyManager::kSystemDatabaseFile;
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (!std::filesystem::exists(status)) return SystemFileState::kNew;
  if (!std::filesystem::is_regular_file(status)) {
    throw DamagedFileError(strCat("На месте системной базы данных ", file.string(), " лежит не файл."));
  }
  const auto size = std::filesystem::file_size(file, ec);
  // A size that cannot be read counts as existing, so such a file is never taken for a new one.
  if (ec || size > 0) return SystemFileState::kExisting;
  int organizations = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (isOrganizationFileName(entry.path().filename().string())) ++organizations;
  }
  if (organizations == 0) return SystemFileState::kNew;
  throw DamagedFileError(strCat("Файл системной базы данных ", file.string(), " пуст, а рядом с ним лежат файлы "
                                "организаций (", std::to_string(organizations),
                                "). Пустой список организаций не создан, чтобы они не пропали из виду; файлы "
                                "оставлены как есть. Восстановите system_db.sqlite из копии."));
}

}  // namespace klemvora
