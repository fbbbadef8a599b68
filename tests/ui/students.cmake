# Screen tests of the student import; see tests/ui/sources.cmake.
target_sources(ui_tests PRIVATE ui/import_students_test.cc)
# The import tests write workbooks with libxlsxwriter and damaged ones with libzip.
target_link_libraries(ui_tests PRIVATE PkgConfig::XLSXWRITER PkgConfig::LIBZIP)
target_sources(ui_tests PRIVATE ui/students_screen_test.cc)
