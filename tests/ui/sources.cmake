target_sources(ui_tests PRIVATE ui/ui_test_main.cc)
