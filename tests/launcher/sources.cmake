target_sources(launcher_tests PRIVATE
  launcher/engine_view_test.cc
  launcher/header_bar_rule_test.cc
  launcher/launcher_window_test.cc
  launcher/startup_test.cc)
target_compile_definitions(launcher_tests PRIVATE KV_APP_ID="${KV_APP_ID}")
