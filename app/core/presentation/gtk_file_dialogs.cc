#include "core/presentation/gtk_file_dialogs.h"

#include "app/routing/app_router.h"
#include "core/presentation/app_overlay_host.h"

namespace klemvora {

namespace {

// Keeps the dialog alive until it has answered, then lets it go.
void runDialog(const Glib::RefPtr<Gtk::FileChooserNative>& dialog, std::function<void(int)> onResponse) {
  auto held = std::make_shared<Glib::RefPtr<Gtk::FileChooserNative>>(dialog);
  auto connection = std::make_shared<sigc::connection>();
  *connection = dialog->signal_response().connect([held, connection, onResponse = std::move(onResponse)](int response) {
    connection->disconnect();
    onResponse(response);
    // Later: the dialog is still emitting this signal.
    Glib::signal_idle().connect_once([held] { held->reset(); });
  });
  dialog->show();
}

// An open dialog left to start in its list of recent files puts the
// keyboard on its location field (once Ctrl+L has been used) while that
// field is not even realized, and the toolkit complains at every key that
// reaches it. Started in a folder, the field is on show where it has the
// focus.
void startInHome(const Glib::RefPtr<Gtk::FileChooserNative>& dialog) {
  dialog->set_current_folder(Glib::get_home_dir());
}

}  // namespace

void GtkFileDialogs::chooseSaveLocation(const std::string& title, const std::string& suggestedName, SaveDone done) {
  auto dialog = Gtk::FileChooserNative::create(title, Gtk::FILE_CHOOSER_ACTION_SAVE, "Сохранить", "Отмена");
  if (Gtk::Window* window = parent_ ? parent_() : nullptr) dialog->set_transient_for(*window);
  dialog->set_modal(true);
  dialog->set_do_overwrite_confirmation(true);
  dialog->set_current_name(suggestedName);
  runDialog(dialog, [dialog = dialog.operator->(), done = std::move(done)](int response) {
    if (response != Gtk::RESPONSE_ACCEPT) return done(std::nullopt);
    // A location given as a URI comes back as its local path.
    const std::string path = dialog->get_file() ? dialog->get_file()->get_path() : std::string();
    done(path.empty() ? std::nullopt : std::optional<std::filesystem::path>(path));
  });
}

void GtkFileDialogs::chooseFilesToOpen(const std::string& title, OpenDone done) {
  auto dialog = Gtk::FileChooserNative::create(title, Gtk::FILE_CHOOSER_ACTION_OPEN, "Открыть", "Отмена");
  if (Gtk::Window* window = parent_ ? parent_() : nullptr) dialog->set_transient_for(*window);
  dialog->set_modal(true);
  dialog->set_select_multiple(true);
  startInHome(dialog);
  runDialog(dialog, [dialog = dialog.operator->(), done = std::move(done)](int response) {
    std::vector<std::filesystem::path> files;
    if (response == Gtk::RESPONSE_ACCEPT) {
      for (const auto& file : dialog->get_files()) files.emplace_back(file ? file->get_path() : std::string());
    }
    done(std::move(files));
  });
}

void GtkFileDialogs::chooseFileToOpen(const std::string& title, const std::string& extension, OpenDone done) {
  auto dialog = Gtk::FileChooserNative::create(title, Gtk::FILE_CHOOSER_ACTION_OPEN, "Открыть", "Отмена");
  if (Gtk::Window* window = parent_ ? parent_() : nullptr) dialog->set_transient_for(*window);
  dialog->set_modal(true);
  auto filter = Gtk::FileFilter::create();
  filter->set_name(extension);
  filter->add_pattern("*." + extension);
  dialog->add_filter(filter);
  startInHome(dialog);
  runDialog(dialog, [dialog = dialog.operator->(), done = std::move(done)](int response) {
    std::vector<std::filesystem::path> files;
    if (response == Gtk::RESPONSE_ACCEPT && dialog->get_file()) files.emplace_back(dialog->get_file()->get_path());
    done(std::move(files));
  });
}

const Provider<std::shared_ptr<FileDialogs>> fileDialogsProvider{
    "fileDialogsProvider", [](Ref& ref) -> std::shared_ptr<FileDialogs> {
      std::shared_ptr<NavigatorKey> key = ref.watch(rootNavigatorKeyProvider);
      return std::make_shared<GtkFileDialogs>([key]() -> Gtk::Window* {
        return key->overlay != nullptr ? dynamic_cast<Gtk::Window*>(key->overlay->get_toplevel()) : nullptr;
      });
    }};

}  // namespace klemvora
