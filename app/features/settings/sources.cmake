# Sources of the settings; see app/features/sources.cmake.
target_sources(app_core PRIVATE
  features/settings/data/repositories/settings_repository_impl.cc
  features/settings/data/sources/settings_local_data_source.cc)
target_sources(app PRIVATE
  features/settings/presentation/screens/settings_screen.cc)
