#pragma once

// The state behind the student import page: the chosen workbook read into
// valid rows and row errors, and the saving of those rows.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/students/domain/student_import_model.h"
#include "platform/file_dialogs.h"
#include "platform/providers/providers.h"

namespace klemvora {

struct ImportStudentsParseState {
  bool isLoading = false;
  // The file dialog is open.
  bool isPickingFile = false;
  // The last file read; none after a file that could not be read at all.
  std::optional<std::string> fileName{};
  // The first 10 row errors, or one file error (row 0).
  std::vector<ExcelImportRowError> errors{};
  std::vector<ParsedStudentImportRow> validRows{};
  std::int64_t totalErrorRowsCount = 0;
  std::int64_t totalErrorsCount = 0;
};

inline constexpr const char* kImportDialogFailedMessage = "Ошибка при открытии файла";
inline constexpr const char* kImportDialogTitle = "Выберите файл Excel";

class ImportStudentsParseController : public Notifier<ImportStudentsParseState> {
 public:
  ImportStudentsParseState build(Ref&) override { return {}; }

  // Forgets the last file, asks for an .xlsx file and reads it on a worker;
  // the result lands in the state on the main loop.
  void pickAndParseFile(const std::shared_ptr<FileDialogs>& dialogs);

 private:
  void parseFile(const std::filesystem::path& file);

  // Results of an earlier pick are dropped.
  std::uint64_t generation_ = 0;
};

// Dropped when the import page closes.
extern const NotifierProvider<ImportStudentsParseController> importStudentsParseControllerProvider;

// Idle (none), saving (loading), saved (the count) or failed (the error).
using ImportStudentsCommitState = AsyncValue<std::optional<std::int64_t>>;

class ImportStudentsCommitController : public Notifier<ImportStudentsCommitState> {
 public:
  ImportStudentsCommitState build(Ref& ref) override;

  // Saves every row in one transaction after the next frame (so the page
  // shows that it is saving). Gives the count, or none: for no rows, while
  // a save runs, without an organization, or when the save fails.
  Future<std::optional<std::int64_t>> commit(std::vector<ParsedStudentImportRow> rows);
  void reset();
};

extern const NotifierProvider<ImportStudentsCommitController> importStudentsCommitControllerProvider;

}  // namespace klemvora
