/*
 * Turns a chosen workbook into student rows and row errors, and saves such rows as a separate
 * step. The parse controller goes from the file dialog to a background read and back to its state,
 * with a generation number tying each callback to the pick that started it. The commit controller
 * saves the rows its caller hands over, publishing loading first and then a count or an error. The
 * two do not call each other; the caller carries the valid rows across.
 */
#include "features/students/presentation/controllers/import_students_controllers.h"

#include <glib.h>

#include <fstream>
#include <iterator>

#include "features/organizations/data/tenant_database_provider.h"
#include "features/students/data/student_repository.h"
#include "features/students/domain/student_import_parser.h"
#include "platform/background.h"
#include "platform/xlsx/xlsx_reader.h"

namespace klemvora {
namespace {

// Row number 0 marks an error of the file as a whole; the import page tests for a number above 0
// to tell row errors from it.
ExcelImportRowError fileError(std::string message) {
  return {.rowNumber = 0, .fieldErrors = {{kImportFileColumn, std::move(message)}}};
}

// The file's bytes, refused before reading when it is past the reader's cap.
std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& file) {
  const std::size_t cap = xlsx::ReadLimits{}.maxFileBytes;
  if (std::filesystem::file_size(file) > cap) {
    // The shift turns bytes into whole mebibytes, rounding down: 10485760 >> 20 is 10.
    throw xlsx::XlsxError("размер файла больше " + std::to_string(cap >> 20) + " МБ");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("не удалось открыть файл");
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("не удалось прочитать файл");
  return bytes;
}

}  // namespace

void ImportStudentsParseController::pickAndParseFile(const std::shared_ptr<FileDialogs>& dialogs) {
  // Makes callbacks of earlier picks stale: after a second pick, one that still carries 1 no
  // longer equals 2 and is dropped.
  const std::uint64_t generation = ++generation_;
  setState({.isPickingFile = true});
  try {
    dialogs->chooseFileToOpen(kImportDialogTitle, "xlsx",
                              [this, alive = alive(), generation](std::vector<std::filesystem::path> files) {
                                // The alive token comes first, since generation_ may be read only
                                // while the controller exists.
                                if (!alive || generation != generation_) return;
                                ImportStudentsParseState next = state();
                                next.isPickingFile = false;
                                setState(std::move(next));
                                // An answer without exactly one usable path starts no read and
                                // leaves the state empty, because the earlier file was already
                                // forgotten above.
                                if (files.size() == 1 && !files[0].empty()) parseFile(files[0]);
                              });
  } catch (...) {
    g_warning("the file dialog failed: %s", describeError(std::current_exception()).c_str());
    // Replaces the whole state, so isPickingFile falls back to false and the page can offer the
    // dialog again.
    setState({.errors = {fileError(kImportDialogFailedMessage)}});
  }
}

void ImportStudentsParseController::parseFile(const std::filesystem::path& file) {
  // Keeps the number of the pick that led here; raising it would be a new pick.
  const std::uint64_t generation = generation_;
  setState({.isLoading = true});
  const std::string name = file.filename().string();
  const std::chrono::year_month_day today = localToday();
  runInBackground<StudentImportSheet>(
      [file, today] {
        try {
          return parseStudentImportFile(readFileBytes(file), today);
        } catch (const std::exception& e) {
          // A failed read comes back as an ordinary sheet with one file error, so it takes the
          // same path to the state as a parsed one.
          StudentImportSheet failed;
          failed.errors.push_back(fileError(std::string(kImportReadFailedPrefix) + e.what()));
          failed.unreadable = true;
          return failed;
        }
      },
      [this, alive = alive(), generation, name](BackgroundResult<StudentImportSheet> result) {
        if (!alive || generation != generation_) return;
        StudentImportSheet& sheet = result.get();
        // Fields not named here take their defaults, which also ends isLoading.
        setState({.fileName = sheet.unreadable ? std::nullopt : std::optional<std::string>(name),
                  .errors = std::move(sheet.errors),
                  .validRows = std::move(sheet.validRows),
                  .totalErrorRowsCount = sheet.totalErrorRowsCount,
                  .totalErrorsCount = sheet.totalErrorsCount});
      });
}

const NotifierProvider<ImportStudentsParseController> importStudentsParseControllerProvider{
    "importStudentsParseControllerProvider", [] { return std::make_unique<ImportStudentsParseController>(); },
    tenantScopedOptions()};

ImportStudentsCommitState ImportStudentsCommitController::build(Ref& ref) {
  // Another organization's database starts the controller again, idle.
  (void)ref.watch(studentRepositoryProvider);
  // An empty optional means idle; a count in it means saved.
  return ImportStudentsCommitState::data(std::nullopt);
}

Future<std::optional<std::int64_t>> ImportStudentsCommitController::commit(std::vector<ParsedStudentImportRow> rows) {
  using Result = std::optional<std::int64_t>;
  std::shared_ptr<StudentRepository> repository = ref().read(studentRepositoryProvider);
  // Refusals leave the state as it is, so a second call during a save does not disturb the loading
  // state.
  if (rows.empty() || state().isLoading() || !repository) return Future<Result>::ready(std::nullopt);
  // Set before the work is scheduled, so a call made while waiting for the frame is already
  // refused.
  setState(ImportStudentsCommitState::loading());
  Promise<Result> promise;
  // The closure owns the rows and a share of the repository, so both last until the save has run.
  runAfterNextFrame(alive(), [this, promise, repository = std::move(repository), rows = std::move(rows)] {
    try {
      const std::int64_t count = repository->bulkImportStudents(rows);
      // The state is set before the promise resolves, so whoever waits on the future finds the
      // outcome already published.
      setState(ImportStudentsCommitState::data(count));
      promise.resolve(count);
    } catch (...) {
      g_warning("student import failed: %s", describeError(std::current_exception()).c_str());
      setState(ImportStudentsCommitState::error(std::current_exception()));
      // A failure resolves with none; the exception itself is kept in the state.
      promise.resolve(std::nullopt);
    }
  });
  return promise.future();
}

// Sets the state back to idle without stopping a scheduled save, which would still publish its
// result. The import page calls it while nothing is being read or saved.
void ImportStudentsCommitController::reset() { setState(ImportStudentsCommitState::data(std::nullopt)); }

const NotifierProvider<ImportStudentsCommitController> importStudentsCommitControllerProvider{
    "importStudentsCommitControllerProvider", [] { return std::make_unique<ImportStudentsCommitController>(); },
    tenantScopedOptions()};

}  // namespace klemvora
