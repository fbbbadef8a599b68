# Tests of the features, one list per feature; see tests/CMakeLists.txt.
include(features/organizations/sources.cmake)
include(features/app_update/sources.cmake)
include(features/settings/sources.cmake)
include(features/classes/sources.cmake)
include(features/students/sources.cmake)
