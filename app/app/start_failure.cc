/*
 * Turns a failure during start, or while opening an organization's file, into a title, a text for
 * the user and a technical detail. The key and database functions rethrow the stored exception and
 * choose the wording by its type, with a general message for the rest. The detail stays empty
 * where the text already quotes the exception's own message. startFailureLogLine joins the three
 * parts into one line.
 */
#include "app/start_failure.h"

#include <sqlite3.h>

#include "core/di/encryption_key_manager.h"
#include "platform/errors.h"
#include "platform/describe_error.h"
#include "platform/str_cat.h"

namespace klemvora {

namespace {

// Starts with a space because it is appended straight after a finished sentence.
constexpr const char* kCloseHint = " Закройте окно, чтобы выйти.";

}  // namespace

// `error` must hold an exception, since rethrowing a null exception_ptr is undefined behavior.
StartFailure describeKeyFailure(const std::exception_ptr& error) {
  const std::string detail = describeError(error, "неизвестная ошибка");
  try {
    std::rethrow_exception(error);
  } catch (const SecureStoreError& e) {
    // A timeout is told apart because its remedy differs: the service exists but does not answer,
    // so the user is asked to unlock the keyring. The detail is just the code, as the message is
    // already in the text.
    if (e.code() == "timeout") {
      // The plugin's own text is Russian and names the time it waited.
      return {"Хранилище ключей не отвечает",
              strCat(e.what(), ". Обычно так бывает, когда связка ключей рабочего стола заблокирована или "
                               "её служба зависла. Разблокируйте связку ключей (например, войдите в сеанс "
                               "заново) и запустите Клемвору снова.",
                     kCloseHint),
              "timeout"};
    }
    // Here the text does not quote the exception, so the detail carries both its code and its
    // message.
    return {"Хранилище ключей недоступно",
            strCat("Не удалось связаться со службой хранения паролей рабочего стола (Secret Service, например "
                   "gnome-keyring), где лежит ключ системной базы данных. Запустите Клемвору в обычном "
                   "графическом сеансе, где эта служба работает, или задайте резервный ключ systemKeyFallback.",
                   kCloseHint),
            strCat(e.code(), ": ", detail)};
  } catch (const InvalidDataError& e) {
    return {"Резервный ключ не подходит", strCat(e.what(), kCloseHint), {}};
  } catch (const StateError& e) {
    return {"Ключ системной базы данных не найден", strCat(e.what(), kCloseHint), {}};
  } catch (...) {
  }
  // Reached through the empty catch-all above, for exception types without a handler of their own.
  return {"Не удалось получить ключ системной базы данных",
          strCat("Хранилище ключей ответило неожиданной ошибкой.", kCloseHint), detail};
}

namespace {

// `noun` is the kind of database, capitalized, as the titles begin with it.
StartFailure describeDatabaseFailure(const std::exception_ptr& error, const std::string& file, const char* noun,
                                     const char* hint) {
  // Prepared before the rethrow, because the fallback at the end needs it too, outside the
  // handlers.
  const std::string detail = describeError(error, "неизвестная ошибка");
  try {
    // Handlers are tried from top to bottom, so the two specific types must stay above AppError to
    // get their own wording.
    std::rethrow_exception(error);
  } catch (const DamagedFileError& e) {
    return {strCat(noun, " повреждена"), strCat(e.what(), hint), {}};
  } catch (const DatabaseError& e) {
    switch (e.code()) {
      // Both codes share one message because a wrong key and a damaged file look alike: either way
      // the content cannot be read as a database.
      case SQLITE_NOTADB:
      case SQLITE_CORRUPT:
        return {strCat(noun, " повреждена"),
                strCat("Файл ", file,
                       " повреждён, обрезан или зашифрован другим ключом. Клемвора не изменила его и не создала "
                       "новый на его месте. Восстановите файл из копии.",
                       hint),
                detail};
      // Four codes with one answer: the file could not be reached, whether it is missing,
      // forbidden or on a failing disk. The detail tells which.
      case SQLITE_CANTOPEN:
      case SQLITE_PERM:
      case SQLITE_READONLY:
      case SQLITE_IOERR:
        return {strCat(noun, " недоступна"),
                strCat("Не удалось прочитать файл ", file,
                       ": его нет, нет прав на него или на его папку, или диск недоступен.", hint),
                detail};
      case SQLITE_FULL:
        return {"Диск заполнен", strCat("Не удалось записать файл ", file, ": на диске нет места.", hint), detail};
      // Leaves the switch and then the try block, ending at the general message below. A locked
      // database (SQLITE_BUSY) goes this way.
      default:
        break;
    }
  } catch (const AppError& e) {
    // Our own errors are written in Russian already.
    return {strCat(noun, " не открылась"), strCat(e.what(), hint), {}};
  } catch (...) {
  }
  // Serves both unlisted database codes and foreign exceptions. The text names just the file, so
  // the cause is left to the detail.
  return {strCat(noun, " не открылась"), strCat("Файл ", file, " не открылся.", hint), detail};
}

}  // namespace

// Takes the folder and adds the file name itself, while the organization variant below expects the
// path of the file.
StartFailure describeSystemDatabaseFailure(const std::exception_ptr& error, const std::filesystem::path& folder) {
  return describeDatabaseFailure(error, (folder / EncryptionKeyManager::kSystemDatabaseFile).string(),
                                 "Системная база данных", kCloseHint);
}

StartFailure describeOrganizationFileFailure(const std::exception_ptr& error, const std::filesystem::path& file) {
  return describeDatabaseFailure(error, file.string(), "База данных организации", "");
}

// The exception's type is not examined: one text covers both creating the folder and restricting
// access to it, and the detail holds the actual cause.
StartFailure describeDataFolderFailure(const std::exception_ptr& error, const std::filesystem::path& folder) {
  return {"Папка данных недоступна",
          strCat("Не удалось создать папку ", folder.string(),
                 " или закрыть её от других пользователей. Проверьте права на неё и на папки выше.", kCloseHint),
          describeError(error, "неизвестная ошибка")};
}

std::string startFailureLogLine(const StartFailure& failure) {
  // Adds the period after the title, so titles are written without one.
  std::string line = strCat("Клемвора: ", failure.title, ". ", failure.text);
  // A timeout ends the line with " [timeout]"; a damaged file has no detail and gets no brackets.
  if (!failure.detail.empty()) line += strCat(" [", failure.detail, "]");
  return line;
}

}  // namespace klemvora
