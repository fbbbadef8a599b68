# Sources of the features; see app/CMakeLists.txt.
target_sources(app_core PRIVATE
  features/settings/data/repositories/settings_repository_impl.cc
  features/settings/data/sources/settings_local_data_source.cc)
