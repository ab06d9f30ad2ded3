file(REMOVE_RECURSE
  "CMakeFiles/quorvel.dir/main.cpp.o"
  "CMakeFiles/quorvel.dir/main.cpp.o.d"
  "CMakeFiles/quorvel.dir/window_gtk.cpp.o"
  "CMakeFiles/quorvel.dir/window_gtk.cpp.o.d"
  "quorvel"
  "quorvel.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/quorvel.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
