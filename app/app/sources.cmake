target_sources(app_core PRIVATE app/routing/app_router.cc app/start_failure.cc)
target_sources(app PRIVATE
  app/app.cc
  app/start_page.cc
  app/routing/app_screens.cc
  app/routing/organization_shell.cc
  app/routing/pushed_pages.cc
  core/presentation/snack_bar_service_provider.cc
  core/theme/system_brightness.cc)
target_sources(app PRIVATE
  features/organizations/presentation/screens/organization_screens.cc)
include(features/organizations/presentation/list_screen.cmake)
include(features/organizations/presentation/sidebar.cmake)
