# Tests of the organizations without a display; their screens are tested in
# tests/ui/. See tests/features/sources.cmake.
target_sources(core_tests PRIVATE
  features/organizations/backup_format_test.cc
  features/organizations/crash_test.cc
  features/organizations/database_backup_service_test.cc
  features/organizations/file_modes_test.cc
  features/organizations/menu_items_test.cc
  features/organizations/organization_form_validator_test.cc
  features/organizations/organization_name_test.cc
  features/organizations/organization_providers_test.cc
  features/organizations/startup_faults_test.cc
  features/organizations/system_organizations_repository_test.cc)
