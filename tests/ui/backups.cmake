# Screen tests of the backup and restore sheets; see tests/ui/sources.cmake.
target_sources(ui_tests PRIVATE ui/backup_dialogs_test.cc)
