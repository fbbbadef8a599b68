target_sources(core_tests PRIVATE
  features/ticket_templates/ticket_template_repository_test.cc
  features/ticket_templates/ticket_template_rules_test.cc)
