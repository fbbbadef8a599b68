# The money and bonus ledgers: data, domain and controllers (no gtkmm), then
# the sheet, the detail view, the filter card and the pages.
target_sources(app_core PRIVATE
  features/ledgers/data/ledger_transactions_repository.cc
  features/ledgers/domain/ledger_transaction_form.cc
  features/ledgers/presentation/controllers/ledger_transactions_controller.cc)
target_sources(app PRIVATE
  features/ledgers/presentation/screens/ledger_screens.cc
  features/ledgers/presentation/screens/ledger_transactions_screen.cc
  features/ledgers/presentation/widgets/ledger_filter_card.cc
  features/ledgers/presentation/widgets/ledger_transaction_detail_view.cc
  features/ledgers/presentation/widgets/ledger_transaction_sheet.cc)
