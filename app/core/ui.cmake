# Widget and theme sources of the application library; see app/CMakeLists.txt.
