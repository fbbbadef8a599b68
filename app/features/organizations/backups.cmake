# Sources of the backup file format, the backup service and their dialogs.
target_sources(app_core PRIVATE
  features/organizations/data/services/backup_format.cc
  features/organizations/data/services/database_backup_service.cc
  features/organizations/data/services/untrusted_database.cc)
target_sources(app PRIVATE
  core/presentation/gtk_file_dialogs.cc
  features/organizations/presentation/widgets/backup_dialog.cc
  features/organizations/presentation/widgets/restore_backup_dialog.cc)
