#include "features/organizations/presentation/widgets/delete_organization_dialog.h"

#include <gdk/gdkkeysyms.h>

#include <exception>
#include <utility>

#include "core/presentation/snack_bar_service_provider.h"
#include "features/organizations/data/system_organizations_repository.h"
#include "features/organizations/presentation/widgets/organization_list_styles.h"

namespace klemvora {

DeleteOrganizationDialog::DeleteOrganizationDialog(ProviderContainer& container, OrganizationEntity organization,
                                                   std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      organization_(std::move(organization)),
      close_(std::move(close)) {
  installOrganizationListStyles();
  set_size_request(360, -1);

  title_.set_text("Удалить организацию?");
  title_.set_xalign(0.0f);
  title_.get_style_context()->add_class("kv-org-dialog-title");
  title_.set_margin_bottom(16);
  pack_start(title_, false, false);

  text_.set_text("База данных организации «" + organization_.name + "» будет полностью удалена с этого устройства.");
  text_.set_xalign(0.0f);
  text_.set_line_wrap(true);
  text_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  text_.set_max_width_chars(48);
  pack_start(text_, false, false);

  cancel_.set_label("Отмена");
  cancel_.get_style_context()->add_class("kv-text-button");
  delete_.set_label("Удалить");
  delete_.get_style_context()->add_class("kv-text-button");
  delete_.get_style_context()->add_class("kv-org-danger");
  actions_.set_halign(Gtk::ALIGN_END);
  actions_.set_margin_top(24);
  actions_.pack_start(cancel_, false, false);
  actions_.pack_start(delete_, false, false);
  pack_start(actions_, false, false);

  cancel_.signal_clicked().connect([this] {
    if (shown()) close_();
  });
  delete_.signal_clicked().connect([this] { confirm(); });
  show_all();
}

void DeleteOrganizationDialog::confirm() {
  if (deleting_ || deleted_) return;
  deleting_ = true;
  try {
    container_.read(systemOrganizationsRepositoryProvider)->hardDelete(organization_.id);
  } catch (const std::exception& error) {
    deleting_ = false;
    g_warning("deleting organization %s failed: %s", organization_.id.c_str(), error.what());
    container_.read(snackBarServiceProvider)->showError(kDeleteOrganizationFailedMessage);
    return;
  }
  deleting_ = false;
  deleted_ = true;
  // The toast first: closing may hand the dialog back to an owner that lets it go.
  container_.read(snackBarServiceProvider)->showSuccess(kOrganizationDeletedMessage);
  if (shown()) close_();
}

}  // namespace klemvora
