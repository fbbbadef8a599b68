target_sources(core_tests PRIVATE
  features/settings/theme_mode_test.cc)
target_sources(core_tests PRIVATE
  features/organizations/crash_test.cc
  features/organizations/file_modes_test.cc
  features/organizations/organization_form_validator_test.cc
  features/organizations/organization_name_test.cc
  features/organizations/organization_providers_test.cc
  features/organizations/startup_faults_test.cc
  features/organizations/system_organizations_repository_test.cc
  platform/uuid_test.cc)
include(features/app_update/sources.cmake)
include(features/attendance/sources.cmake)
include(features/classes/sources.cmake)
include(features/ledgers/sources.cmake)
include(features/students/sources.cmake)
include(features/tickets/sources.cmake)
include(features/ticket_templates/sources.cmake)
include(features/partner_settings/sources.cmake)
include(features/organizations/backups.cmake)
