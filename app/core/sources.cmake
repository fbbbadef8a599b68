# Sources of this area without gtkmm; the widgets are in core/ui.cmake. See app/CMakeLists.txt.
target_sources(app_core PRIVATE
  core/di/encryption_key_manager.cc
  core/di/first_page_shown_provider.cc
  core/di/method_channels_provider.cc
  core/di/org_crypto_service.cc
  core/di/org_crypto_service_provider.cc
  core/di/shared_preferences_provider.cc
  core/di/system_database_provider.cc
  core/theme/app_theme_controller.cc
  core/utils/app_input_formatters.cc
  core/utils/app_validators.cc
  core/utils/date_extensions.cc
  core/utils/password_generator.cc
  core/utils/text.cc)
