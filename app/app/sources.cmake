# Sources of the application shell: start-up, routes and the organization shell.
target_sources(app_core PRIVATE app/routing/app_router.cc app/start_failure.cc)
target_sources(app PRIVATE
  app/app.cc
  app/start_page.cc
  app/routing/app_screens.cc
  app/routing/organization_shell.cc
  app/routing/pushed_pages.cc)
