# The .xlsx reader over libzip and pugixml. libzip is loaded when the first
# workbook is read (platform/loaded_library.h): the core takes its header only.
# pugixml comes from its static archive, hidden inside the application
# library: as a library of its own it was loaded, relocated and partly paged
# in at every start, for a rare import.
target_sources(app_core PRIVATE
  platform/xlsx/xlsx_reader.cc)
target_include_directories(app_core SYSTEM PRIVATE $<TARGET_PROPERTY:PkgConfig::LIBZIP,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(app_core PUBLIC pugixml::static)
