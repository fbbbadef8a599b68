target_sources(launcher_tests PRIVATE
  launcher/engine_view_test.cc
  launcher/header_bar_rule_test.cc
  launcher/launcher_window_test.cc
  launcher/startup_test.cc)
