# Sources of the backup file format, the backup service and their dialogs.
target_sources(app_core PRIVATE
  features/organizations/data/services/backup_format.cc
  features/organizations/data/services/database_backup_service.cc
  features/organizations/data/services/untrusted_database.cc)
