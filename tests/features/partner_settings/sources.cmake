target_sources(core_tests PRIVATE
  features/partner_settings/partner_settings_test.cc)
