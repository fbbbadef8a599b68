# Screen tests of the sidebar, dashboard and organization settings; see tests/ui/sources.cmake.
