# Sources of the organizations feature; see app/features/sources.cmake.
target_sources(app_core PRIVATE
  features/organizations/data/open_tenant_databases.cc
  features/organizations/data/services/backup_format.cc
  features/organizations/data/services/database_backup_service.cc
  features/organizations/data/services/untrusted_database.cc
  features/organizations/data/system_organizations_repository.cc
  features/organizations/data/tenant_database_provider.cc
  features/organizations/domain/organization_form_validator.cc
  features/organizations/domain/organization_name.cc
  features/organizations/presentation/controllers/menu_items.cc
  features/organizations/presentation/controllers/organization_menu_controller.cc
  features/organizations/presentation/controllers/organization_settings_controller.cc
  features/organizations/presentation/controllers/organizations_list_controller.cc)
target_sources(app PRIVATE
  features/organizations/presentation/screens/dashboard_screen.cc
  features/organizations/presentation/screens/organization_list_screen.cc
  features/organizations/presentation/screens/organization_screens.cc
  features/organizations/presentation/screens/organization_settings_screen.cc
  features/organizations/presentation/widgets/add_organization_dialog.cc
  features/organizations/presentation/widgets/app_menu_button.cc
  features/organizations/presentation/widgets/app_sidebar.cc
  features/organizations/presentation/widgets/backup_dialog.cc
  features/organizations/presentation/widgets/delete_organization_dialog.cc
  features/organizations/presentation/widgets/organization_list_styles.cc
  features/organizations/presentation/widgets/organization_page.cc
  features/organizations/presentation/widgets/organization_rename_form.cc
  features/organizations/presentation/widgets/restore_backup_dialog.cc)
