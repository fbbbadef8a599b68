# Tests of the backup format, the backup service and the crypto and gzip stand-ins.
target_sources(core_tests PRIVATE
  features/organizations/backup_format_test.cc
  features/organizations/database_backup_service_test.cc
  platform/crypto_gzip_test.cc)
