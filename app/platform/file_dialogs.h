#pragma once

// The desktop's file dialogs, as the application's code sees them. The GTK
// implementation lives with the widgets; tests put their own in its place.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace klemvora {

class FileDialogs {
 public:
  // The chosen location, or none when the dialog was cancelled.
  using SaveDone = std::function<void(std::optional<std::filesystem::path>)>;
  // The chosen files; empty when the dialog was cancelled. A file that has
  // no local path comes as an empty path.
  using OpenDone = std::function<void(std::vector<std::filesystem::path>)>;

  virtual ~FileDialogs() = default;

  // Asks where to save a new file. The dialog asks itself before it lets
  // an existing file be chosen. `done` runs on the main loop.
  virtual void chooseSaveLocation(const std::string& title, const std::string& suggestedName, SaveDone done) = 0;
  // Asks for files to open, without a filter on their type; several may be
  // chosen. `done` runs on the main loop.
  virtual void chooseFilesToOpen(const std::string& title, OpenDone done) = 0;
  // Asks for one file to open, offering only names that end in "." +
  // `extension`. Dialogs without a filter of their own offer every file.
  virtual void chooseFileToOpen(const std::string& title, const std::string& extension, OpenDone done) {
    (void)extension;
    chooseFilesToOpen(title, std::move(done));
  }
};

}  // namespace klemvora
