# The money and bonus ledgers: data, domain and controllers (no gtkmm).
target_sources(app_core PRIVATE
  features/ledgers/data/ledger_transactions_repository.cc
  features/ledgers/domain/ledger_transaction_form.cc
  features/ledgers/presentation/controllers/ledger_transactions_controller.cc)
