/*
 * Asks for confirmation and then deletes the organization within the click handler itself, without
 * waiting on a callback. Two flags guard confirm(): one covers a deletion in progress, the other
 * stays set after success. Closing goes through the owner's callback, and only while the dialog
 * still has a parent.
 */
#include "features/organizations/presentation/widgets/delete_organization_dialog.h"

#include <exception>
#include <utility>

#include "core/presentation/snack_bar_service_provider.h"
#include "features/organizations/data/system_organizations_repository.h"

namespace klemvora {

DeleteOrganizationDialog::DeleteOrganizationDialog(ProviderContainer& container, OrganizationEntity organization,
                                                   std::function<void()> close)
    : FormScaffold("Удалить организацию?"),
      container_(container),
      organization_(std::move(organization)),
      close_(std::move(close)),
      cancel_(addAction("Отмена", ActionStyle::text)),
      delete_(addAction("Удалить", ActionStyle::danger)) {
  set_size_request(360, -1);
  addText("База данных организации «" + organization_.name + "» будет полностью удалена с этого устройства.");
  cancel_.signal_clicked().connect([this] {
    if (shown()) close_();
  });
  delete_.signal_clicked().connect([this] { confirm(); });
}

void DeleteOrganizationDialog::confirm() {
  // After a failure both flags are false, so the user can try again; after a success deleted_
  // turns further calls into no-ops.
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
  // The dialog may already be off the screen, and close_ is then not called a second time.
  if (shown()) close_();
}

}  // namespace klemvora
