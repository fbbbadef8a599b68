# Screen tests of the ticket templates and the partner program; see tests/ui/sources.cmake.
target_sources(ui_tests PRIVATE ui/ticket_templates_screen_test.cc)
