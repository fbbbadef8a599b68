# Sources of this area; see app/CMakeLists.txt.
