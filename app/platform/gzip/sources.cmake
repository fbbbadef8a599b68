# gzip streams over zlib.
target_sources(app_core PRIVATE
  platform/gzip/gzip.cc)
target_link_libraries(app_core PUBLIC ZLIB::ZLIB)
