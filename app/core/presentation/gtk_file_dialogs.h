#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "platform/file_dialogs.h"
#include "platform/providers/providers.h"

namespace klemvora {

// The desktop's own file dialogs (through the portal where one runs), over
// the application's window.
class GtkFileDialogs final : public FileDialogs {
 public:
  // `parent` finds the window the dialogs belong to, or null.
  explicit GtkFileDialogs(std::function<Gtk::Window*()> parent) : parent_(std::move(parent)) {}

  void chooseSaveLocation(const std::string& title, const std::string& suggestedName, SaveDone done) override;
  void chooseFilesToOpen(const std::string& title, OpenDone done) override;
  void chooseFileToOpen(const std::string& title, const std::string& extension, OpenDone done) override;

 private:
  std::function<Gtk::Window*()> parent_;
};

// The file dialogs of the run; tests put their own in its place.
extern const Provider<std::shared_ptr<FileDialogs>> fileDialogsProvider;

}  // namespace klemvora
