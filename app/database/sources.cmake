# Sources of this area; see app/CMakeLists.txt.
target_sources(app_core PRIVATE
  database/app_database.cc
  database/column_types.cc
  database/data_folder.cc
  database/database.cc
  database/encrypted_connection.cc
  database/sql_date_only_converter.cc
  database/sqlite_handle.cc
  database/table.cc
  database/unicode_like.cc
  database/values.cc)
