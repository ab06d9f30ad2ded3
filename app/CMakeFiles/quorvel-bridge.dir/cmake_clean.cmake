file(REMOVE_RECURSE
  "CMakeFiles/quorvel-bridge.dir/bridge_main.cpp.o"
  "CMakeFiles/quorvel-bridge.dir/bridge_main.cpp.o.d"
  "quorvel-bridge"
  "quorvel-bridge.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/quorvel-bridge.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
