
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/names/app/bridge_main.cpp" "app/CMakeFiles/quorvel-bridge.dir/bridge_main.cpp.o" "gcc" "app/CMakeFiles/quorvel-bridge.dir/bridge_main.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/names/app/CMakeFiles/quorvel_shell.dir/DependInfo.cmake"
  "/work/wt/names/git_engine/CMakeFiles/git_engine.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
