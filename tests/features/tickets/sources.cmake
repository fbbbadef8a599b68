target_sources(core_tests PRIVATE
  features/tickets/ticket_sale_form_test.cc
  features/tickets/tickets_controller_test.cc
  features/tickets/tickets_repository_test.cc)
