# Sources of this area; see app/CMakeLists.txt.
target_sources(app_core PRIVATE
  core/utils/app_input_formatters.cc
  core/utils/app_validators.cc
  core/utils/date_extensions.cc
  core/utils/password_generator.cc
  core/utils/text.cc)
target_sources(app_core PRIVATE
  core/di/first_page_shown_provider.cc
  core/di/shared_preferences_provider.cc
  core/theme/app_theme_controller.cc)
target_sources(app_core PRIVATE
  core/di/system_database_provider.cc)
target_sources(app_core PRIVATE
  core/di/method_channels_provider.cc)
