# The .xlsx reader over libzip and pugixml.
target_sources(app_core PRIVATE
  platform/xlsx/xlsx_reader.cc)
target_link_libraries(app_core PUBLIC PkgConfig::LIBZIP pugixml::pugixml)
