
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/names/git_engine/askpass_channel_posix.cpp" "git_engine/CMakeFiles/git_engine.dir/askpass_channel_posix.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/askpass_channel_posix.cpp.o.d"
  "/work/wt/names/git_engine/backups.cpp" "git_engine/CMakeFiles/git_engine.dir/backups.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/backups.cpp.o.d"
  "/work/wt/names/git_engine/blame.cpp" "git_engine/CMakeFiles/git_engine.dir/blame.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/blame.cpp.o.d"
  "/work/wt/names/git_engine/branches.cpp" "git_engine/CMakeFiles/git_engine.dir/branches.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/branches.cpp.o.d"
  "/work/wt/names/git_engine/changes.cpp" "git_engine/CMakeFiles/git_engine.dir/changes.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/changes.cpp.o.d"
  "/work/wt/names/git_engine/checkout_with_changes.cpp" "git_engine/CMakeFiles/git_engine.dir/checkout_with_changes.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/checkout_with_changes.cpp.o.d"
  "/work/wt/names/git_engine/cherry_pick_revert.cpp" "git_engine/CMakeFiles/git_engine.dir/cherry_pick_revert.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/cherry_pick_revert.cpp.o.d"
  "/work/wt/names/git_engine/commit_graph_cache.cpp" "git_engine/CMakeFiles/git_engine.dir/commit_graph_cache.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/commit_graph_cache.cpp.o.d"
  "/work/wt/names/git_engine/commit_inspection.cpp" "git_engine/CMakeFiles/git_engine.dir/commit_inspection.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/commit_inspection.cpp.o.d"
  "/work/wt/names/git_engine/commit_search.cpp" "git_engine/CMakeFiles/git_engine.dir/commit_search.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/commit_search.cpp.o.d"
  "/work/wt/names/git_engine/committing.cpp" "git_engine/CMakeFiles/git_engine.dir/committing.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/committing.cpp.o.d"
  "/work/wt/names/git_engine/compare.cpp" "git_engine/CMakeFiles/git_engine.dir/compare.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/compare.cpp.o.d"
  "/work/wt/names/git_engine/conflicts.cpp" "git_engine/CMakeFiles/git_engine.dir/conflicts.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/conflicts.cpp.o.d"
  "/work/wt/names/git_engine/desktop_open_posix.cpp" "git_engine/CMakeFiles/git_engine.dir/desktop_open_posix.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/desktop_open_posix.cpp.o.d"
  "/work/wt/names/git_engine/diff.cpp" "git_engine/CMakeFiles/git_engine.dir/diff.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/diff.cpp.o.d"
  "/work/wt/names/git_engine/discard_history.cpp" "git_engine/CMakeFiles/git_engine.dir/discard_history.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/discard_history.cpp.o.d"
  "/work/wt/names/git_engine/file_history.cpp" "git_engine/CMakeFiles/git_engine.dir/file_history.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/file_history.cpp.o.d"
  "/work/wt/names/git_engine/history.cpp" "git_engine/CMakeFiles/git_engine.dir/history.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/history.cpp.o.d"
  "/work/wt/names/git_engine/interactive_rebase.cpp" "git_engine/CMakeFiles/git_engine.dir/interactive_rebase.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/interactive_rebase.cpp.o.d"
  "/work/wt/names/git_engine/line_staging.cpp" "git_engine/CMakeFiles/git_engine.dir/line_staging.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/line_staging.cpp.o.d"
  "/work/wt/names/git_engine/operation.cpp" "git_engine/CMakeFiles/git_engine.dir/operation.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/operation.cpp.o.d"
  "/work/wt/names/git_engine/process_posix.cpp" "git_engine/CMakeFiles/git_engine.dir/process_posix.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/process_posix.cpp.o.d"
  "/work/wt/names/git_engine/rebase.cpp" "git_engine/CMakeFiles/git_engine.dir/rebase.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/rebase.cpp.o.d"
  "/work/wt/names/git_engine/records_json.cpp" "git_engine/CMakeFiles/git_engine.dir/records_json.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/records_json.cpp.o.d"
  "/work/wt/names/git_engine/remotes.cpp" "git_engine/CMakeFiles/git_engine.dir/remotes.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/remotes.cpp.o.d"
  "/work/wt/names/git_engine/repo_info.cpp" "git_engine/CMakeFiles/git_engine.dir/repo_info.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/repo_info.cpp.o.d"
  "/work/wt/names/git_engine/repository_guard.cpp" "git_engine/CMakeFiles/git_engine.dir/repository_guard.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/repository_guard.cpp.o.d"
  "/work/wt/names/git_engine/repository_state.cpp" "git_engine/CMakeFiles/git_engine.dir/repository_state.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/repository_state.cpp.o.d"
  "/work/wt/names/git_engine/repository_trust.cpp" "git_engine/CMakeFiles/git_engine.dir/repository_trust.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/repository_trust.cpp.o.d"
  "/work/wt/names/git_engine/run_git.cpp" "git_engine/CMakeFiles/git_engine.dir/run_git.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/run_git.cpp.o.d"
  "/work/wt/names/git_engine/settings.cpp" "git_engine/CMakeFiles/git_engine.dir/settings.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/settings.cpp.o.d"
  "/work/wt/names/git_engine/settings_posix.cpp" "git_engine/CMakeFiles/git_engine.dir/settings_posix.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/settings_posix.cpp.o.d"
  "/work/wt/names/git_engine/sidebar.cpp" "git_engine/CMakeFiles/git_engine.dir/sidebar.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/sidebar.cpp.o.d"
  "/work/wt/names/git_engine/stash.cpp" "git_engine/CMakeFiles/git_engine.dir/stash.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/stash.cpp.o.d"
  "/work/wt/names/git_engine/stopped_operation.cpp" "git_engine/CMakeFiles/git_engine.dir/stopped_operation.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/stopped_operation.cpp.o.d"
  "/work/wt/names/git_engine/tags.cpp" "git_engine/CMakeFiles/git_engine.dir/tags.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/tags.cpp.o.d"
  "/work/wt/names/git_engine/terminal_posix.cpp" "git_engine/CMakeFiles/git_engine.dir/terminal_posix.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/terminal_posix.cpp.o.d"
  "/work/wt/names/git_engine/text.cpp" "git_engine/CMakeFiles/git_engine.dir/text.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/text.cpp.o.d"
  "/work/wt/names/git_engine/undo.cpp" "git_engine/CMakeFiles/git_engine.dir/undo.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/undo.cpp.o.d"
  "/work/wt/names/git_engine/work_tree_files_posix.cpp" "git_engine/CMakeFiles/git_engine.dir/work_tree_files_posix.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/work_tree_files_posix.cpp.o.d"
  "/work/wt/names/git_engine/worktree_diff_cache.cpp" "git_engine/CMakeFiles/git_engine.dir/worktree_diff_cache.cpp.o" "gcc" "git_engine/CMakeFiles/git_engine.dir/worktree_diff_cache.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
