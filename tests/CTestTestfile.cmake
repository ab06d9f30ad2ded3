# CMake generated Testfile for 
# Source directory: /work/wt/names/tests
# Build directory: /work/wt/names/tests
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/names/tests/engine_tests[1]_include.cmake")
include("/work/wt/names/tests/engine_tests[2]_include.cmake")
include("/work/wt/names/tests/bridge_tests[1]_include.cmake")
include("/work/wt/names/tests/bridge_tests[2]_include.cmake")
