
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/names/tests/bridge/bad_input_test.cpp" "tests/CMakeFiles/bridge_tests.dir/bridge/bad_input_test.cpp.o" "gcc" "tests/CMakeFiles/bridge_tests.dir/bridge/bad_input_test.cpp.o.d"
  "/work/wt/names/tests/bridge/bridge_client.cpp" "tests/CMakeFiles/bridge_tests.dir/bridge/bridge_client.cpp.o" "gcc" "tests/CMakeFiles/bridge_tests.dir/bridge/bridge_client.cpp.o.d"
  "/work/wt/names/tests/bridge/child_process.cpp" "tests/CMakeFiles/bridge_tests.dir/bridge/child_process.cpp.o" "gcc" "tests/CMakeFiles/bridge_tests.dir/bridge/child_process.cpp.o.d"
  "/work/wt/names/tests/bridge/command_line_test.cpp" "tests/CMakeFiles/bridge_tests.dir/bridge/command_line_test.cpp.o" "gcc" "tests/CMakeFiles/bridge_tests.dir/bridge/command_line_test.cpp.o.d"
  "/work/wt/names/tests/bridge/handoffs_test.cpp" "tests/CMakeFiles/bridge_tests.dir/bridge/handoffs_test.cpp.o" "gcc" "tests/CMakeFiles/bridge_tests.dir/bridge/handoffs_test.cpp.o.d"
  "/work/wt/names/tests/bridge/line_staging_bridge_test.cpp" "tests/CMakeFiles/bridge_tests.dir/bridge/line_staging_bridge_test.cpp.o" "gcc" "tests/CMakeFiles/bridge_tests.dir/bridge/line_staging_bridge_test.cpp.o.d"
  "/work/wt/names/tests/bridge/names_test.cpp" "tests/CMakeFiles/bridge_tests.dir/bridge/names_test.cpp.o" "gcc" "tests/CMakeFiles/bridge_tests.dir/bridge/names_test.cpp.o.d"
  "/work/wt/names/tests/bridge/protocol_test.cpp" "tests/CMakeFiles/bridge_tests.dir/bridge/protocol_test.cpp.o" "gcc" "tests/CMakeFiles/bridge_tests.dir/bridge/protocol_test.cpp.o.d"
  "/work/wt/names/tests/bridge/reads_test.cpp" "tests/CMakeFiles/bridge_tests.dir/bridge/reads_test.cpp.o" "gcc" "tests/CMakeFiles/bridge_tests.dir/bridge/reads_test.cpp.o.d"
  "/work/wt/names/tests/bridge/remote_sign_in_test.cpp" "tests/CMakeFiles/bridge_tests.dir/bridge/remote_sign_in_test.cpp.o" "gcc" "tests/CMakeFiles/bridge_tests.dir/bridge/remote_sign_in_test.cpp.o.d"
  "/work/wt/names/tests/bridge/repository_changes_test.cpp" "tests/CMakeFiles/bridge_tests.dir/bridge/repository_changes_test.cpp.o" "gcc" "tests/CMakeFiles/bridge_tests.dir/bridge/repository_changes_test.cpp.o.d"
  "/work/wt/names/tests/bridge/repository_trust_bridge_test.cpp" "tests/CMakeFiles/bridge_tests.dir/bridge/repository_trust_bridge_test.cpp.o" "gcc" "tests/CMakeFiles/bridge_tests.dir/bridge/repository_trust_bridge_test.cpp.o.d"
  "/work/wt/names/tests/bridge/settings_bridge_test.cpp" "tests/CMakeFiles/bridge_tests.dir/bridge/settings_bridge_test.cpp.o" "gcc" "tests/CMakeFiles/bridge_tests.dir/bridge/settings_bridge_test.cpp.o.d"
  "/work/wt/names/tests/bridge/undo_bridge_test.cpp" "tests/CMakeFiles/bridge_tests.dir/bridge/undo_bridge_test.cpp.o" "gcc" "tests/CMakeFiles/bridge_tests.dir/bridge/undo_bridge_test.cpp.o.d"
  "/work/wt/names/tests/engine/repo_fixture.cpp" "tests/CMakeFiles/bridge_tests.dir/engine/repo_fixture.cpp.o" "gcc" "tests/CMakeFiles/bridge_tests.dir/engine/repo_fixture.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/names/app/CMakeFiles/quorvel_shell.dir/DependInfo.cmake"
  "/work/wt/names/git_engine/CMakeFiles/git_engine.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
