
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/names/app/bridge_registry.cpp" "app/CMakeFiles/quorvel_shell.dir/bridge_registry.cpp.o" "gcc" "app/CMakeFiles/quorvel_shell.dir/bridge_registry.cpp.o.d"
  "/work/wt/names/app/command_line.cpp" "app/CMakeFiles/quorvel_shell.dir/command_line.cpp.o" "gcc" "app/CMakeFiles/quorvel_shell.dir/command_line.cpp.o.d"
  "/work/wt/names/app/desktop_handoffs.cpp" "app/CMakeFiles/quorvel_shell.dir/desktop_handoffs.cpp.o" "gcc" "app/CMakeFiles/quorvel_shell.dir/desktop_handoffs.cpp.o.d"
  "/work/wt/names/app/quorvel_api.cpp" "app/CMakeFiles/quorvel_shell.dir/quorvel_api.cpp.o" "gcc" "app/CMakeFiles/quorvel_shell.dir/quorvel_api.cpp.o.d"
  "/work/wt/names/app/resources.cpp" "app/CMakeFiles/quorvel_shell.dir/resources.cpp.o" "gcc" "app/CMakeFiles/quorvel_shell.dir/resources.cpp.o.d"
  "/work/wt/names/app/window_memory.cpp" "app/CMakeFiles/quorvel_shell.dir/window_memory.cpp.o" "gcc" "app/CMakeFiles/quorvel_shell.dir/window_memory.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/names/git_engine/CMakeFiles/git_engine.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
