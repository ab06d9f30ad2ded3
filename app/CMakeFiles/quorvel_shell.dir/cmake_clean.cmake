file(REMOVE_RECURSE
  "CMakeFiles/quorvel_shell.dir/bridge_registry.cpp.o"
  "CMakeFiles/quorvel_shell.dir/bridge_registry.cpp.o.d"
  "CMakeFiles/quorvel_shell.dir/command_line.cpp.o"
  "CMakeFiles/quorvel_shell.dir/command_line.cpp.o.d"
  "CMakeFiles/quorvel_shell.dir/desktop_handoffs.cpp.o"
  "CMakeFiles/quorvel_shell.dir/desktop_handoffs.cpp.o.d"
  "CMakeFiles/quorvel_shell.dir/quorvel_api.cpp.o"
  "CMakeFiles/quorvel_shell.dir/quorvel_api.cpp.o.d"
  "CMakeFiles/quorvel_shell.dir/resources.cpp.o"
  "CMakeFiles/quorvel_shell.dir/resources.cpp.o.d"
  "CMakeFiles/quorvel_shell.dir/window_memory.cpp.o"
  "CMakeFiles/quorvel_shell.dir/window_memory.cpp.o.d"
  "libquorvel_shell.a"
  "libquorvel_shell.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/quorvel_shell.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
