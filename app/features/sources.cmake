# Sources of the features; see app/CMakeLists.txt.
target_sources(app_core PRIVATE
  core/di/org_crypto_service_provider.cc
  features/organizations/data/open_tenant_databases.cc
  features/organizations/data/system_organizations_repository.cc
  features/organizations/data/tenant_database_provider.cc
  features/organizations/domain/organization_form_validator.cc
  features/organizations/domain/organization_name.cc
  features/organizations/presentation/controllers/organization_settings_controller.cc
  features/organizations/presentation/controllers/organizations_list_controller.cc)
include(features/app_update/sources.cmake)
include(features/settings/sources.cmake)
include(features/attendance/sources.cmake)
include(features/classes/sources.cmake)
include(features/ledgers/sources.cmake)
include(features/students/sources.cmake)
include(features/tickets/sources.cmake)
include(features/ticket_templates/sources.cmake)
include(features/partner_settings/sources.cmake)
include(features/organizations/backups.cmake)
