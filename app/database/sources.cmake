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
# Key derivation through nettle, from its static archive: start-up derives the
# system database's key with it, and as a library of its own it was loaded,
# relocated and partly paged in for that one function.
target_include_directories(app_core SYSTEM PRIVATE ${NETTLE_INCLUDE_DIRS})
target_link_libraries(app_core PRIVATE ${KV_NETTLE_ARCHIVE})
