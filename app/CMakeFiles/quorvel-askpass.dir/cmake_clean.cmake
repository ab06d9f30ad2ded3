file(REMOVE_RECURSE
  "CMakeFiles/quorvel-askpass.dir/askpass_main.cpp.o"
  "CMakeFiles/quorvel-askpass.dir/askpass_main.cpp.o.d"
  "quorvel-askpass"
  "quorvel-askpass.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/quorvel-askpass.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
