# Sources of the sidebar, dashboard and organization settings screens; see app/app/sources.cmake.
target_sources(app_core PRIVATE
  features/organizations/presentation/controllers/organization_menu_controller.cc
  features/organizations/presentation/widgets/menu_items.cc)
target_sources(app PRIVATE
  features/organizations/presentation/screens/dashboard_screen.cc
  features/organizations/presentation/screens/organization_settings_screen.cc
  features/organizations/presentation/widgets/app_menu_button.cc
  features/organizations/presentation/widgets/app_sidebar.cc
  features/organizations/presentation/widgets/organization_page.cc
  features/organizations/presentation/widgets/organization_rename_form.cc)
