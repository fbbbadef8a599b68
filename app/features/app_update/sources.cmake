# Sources of the update check; see app/features/sources.cmake.
target_sources(app_core PRIVATE
  features/app_update/data/update_server.cc)
