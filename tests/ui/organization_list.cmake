# Screen tests of the organization list; see tests/ui/sources.cmake.
