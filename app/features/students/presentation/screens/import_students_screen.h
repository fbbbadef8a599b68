#pragma once

#include <gtkmm.h>

#include "app/routing/app_screens.h"
#include "core/presentation/layouts/centered_column.h"
#include "features/organizations/presentation/widgets/organization_page.h"
#include "features/students/presentation/controllers/import_students_controllers.h"
#include "platform/providers/container.h"

namespace klemvora {

class ImportStudentsInstruction;

// "Импорт студентов из Excel": the instruction, the choice of a file, its
// errors or a preview of what it holds, and the import of its valid rows.
class ImportStudentsScreen : public OrganizationPage {
 public:
  explicit ImportStudentsScreen(ScreenContext context);
  ~ImportStudentsScreen() override;

  // "Выбрать файл" or "Выбрать другой файл".
  [[nodiscard]] Gtk::Button& fileButton() { return fileButton_; }
  // "Импортировать" while it is shown, else null.
  [[nodiscard]] Gtk::Button* importButton() const { return importButton_; }
  [[nodiscard]] ImportStudentsInstruction& instruction() { return *instruction_; }
  [[nodiscard]] bool busy() const;

 private:
  void scheduleRebuild();
  void rebuild();
  void chooseFile();
  void startImport();
  void addErrors(const ImportStudentsParseState& parsed);
  void addPreview(const ImportStudentsParseState& parsed, const ImportStudentsCommitState& commit);

  ScreenContext context_;
  Gtk::ScrolledWindow scroller_;
  CenteredColumn column_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 12};
  std::unique_ptr<ImportStudentsInstruction> instruction_;
  Gtk::Button fileButton_;
  // What follows the file button; made again on every change of state.
  Gtk::Box state_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Button* importButton_ = nullptr;
  bool rebuildPending_ = false;
  Subscription parseSubscription_;
  Subscription commitSubscription_;
  Lifeline life_;
};

}  // namespace klemvora
