
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/names/tests/engine/backups_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/backups_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/backups_test.cpp.o.d"
  "/work/wt/names/tests/engine/bad_input_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/bad_input_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/bad_input_test.cpp.o.d"
  "/work/wt/names/tests/engine/blame_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/blame_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/blame_test.cpp.o.d"
  "/work/wt/names/tests/engine/branches_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/branches_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/branches_test.cpp.o.d"
  "/work/wt/names/tests/engine/changes_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/changes_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/changes_test.cpp.o.d"
  "/work/wt/names/tests/engine/checkout_with_changes_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/checkout_with_changes_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/checkout_with_changes_test.cpp.o.d"
  "/work/wt/names/tests/engine/cherry_pick_revert_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/cherry_pick_revert_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/cherry_pick_revert_test.cpp.o.d"
  "/work/wt/names/tests/engine/commit_graph_cache_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/commit_graph_cache_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/commit_graph_cache_test.cpp.o.d"
  "/work/wt/names/tests/engine/commit_inspection_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/commit_inspection_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/commit_inspection_test.cpp.o.d"
  "/work/wt/names/tests/engine/commit_search_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/commit_search_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/commit_search_test.cpp.o.d"
  "/work/wt/names/tests/engine/committing_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/committing_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/committing_test.cpp.o.d"
  "/work/wt/names/tests/engine/compare_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/compare_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/compare_test.cpp.o.d"
  "/work/wt/names/tests/engine/conflicts_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/conflicts_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/conflicts_test.cpp.o.d"
  "/work/wt/names/tests/engine/diff_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/diff_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/diff_test.cpp.o.d"
  "/work/wt/names/tests/engine/discard_history_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/discard_history_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/discard_history_test.cpp.o.d"
  "/work/wt/names/tests/engine/file_history_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/file_history_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/file_history_test.cpp.o.d"
  "/work/wt/names/tests/engine/history_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/history_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/history_test.cpp.o.d"
  "/work/wt/names/tests/engine/interactive_rebase_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/interactive_rebase_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/interactive_rebase_test.cpp.o.d"
  "/work/wt/names/tests/engine/line_staging_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/line_staging_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/line_staging_test.cpp.o.d"
  "/work/wt/names/tests/engine/outcomes_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/outcomes_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/outcomes_test.cpp.o.d"
  "/work/wt/names/tests/engine/records_json_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/records_json_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/records_json_test.cpp.o.d"
  "/work/wt/names/tests/engine/remote_tags_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/remote_tags_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/remote_tags_test.cpp.o.d"
  "/work/wt/names/tests/engine/remotes_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/remotes_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/remotes_test.cpp.o.d"
  "/work/wt/names/tests/engine/repo_fixture.cpp" "tests/CMakeFiles/engine_tests.dir/engine/repo_fixture.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/repo_fixture.cpp.o.d"
  "/work/wt/names/tests/engine/repo_info_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/repo_info_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/repo_info_test.cpp.o.d"
  "/work/wt/names/tests/engine/repository_trust_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/repository_trust_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/repository_trust_test.cpp.o.d"
  "/work/wt/names/tests/engine/run_git_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/run_git_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/run_git_test.cpp.o.d"
  "/work/wt/names/tests/engine/settings_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/settings_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/settings_test.cpp.o.d"
  "/work/wt/names/tests/engine/sidebar_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/sidebar_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/sidebar_test.cpp.o.d"
  "/work/wt/names/tests/engine/stash_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/stash_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/stash_test.cpp.o.d"
  "/work/wt/names/tests/engine/tags_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/tags_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/tags_test.cpp.o.d"
  "/work/wt/names/tests/engine/undo_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/undo_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/undo_test.cpp.o.d"
  "/work/wt/names/tests/engine/user_config_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/user_config_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/user_config_test.cpp.o.d"
  "/work/wt/names/tests/engine/work_tree_reads_test.cpp" "tests/CMakeFiles/engine_tests.dir/engine/work_tree_reads_test.cpp.o" "gcc" "tests/CMakeFiles/engine_tests.dir/engine/work_tree_reads_test.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/names/git_engine/CMakeFiles/git_engine.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
