target_sources(core_tests PRIVATE
  features/ledgers/ledger_form_test.cc
  features/ledgers/ledgers_test.cc)
