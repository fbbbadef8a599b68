# Sources of the partner program's settings; see app/features/sources.cmake.
target_sources(app_core PRIVATE
  features/partner_settings/data/partner_settings_repository.cc
  features/partner_settings/domain/partner_settings_form_validator.cc)
target_sources(app PRIVATE
  features/partner_settings/presentation/screens/partner_settings_screen.cc
  features/partner_settings/presentation/screens/partner_settings_screens.cc)
