target_sources(core_tests PRIVATE
  features/tickets/tickets_controller_test.cc
  features/tickets/tickets_repository_test.cc)
