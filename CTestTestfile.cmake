# CMake generated Testfile for 
# Source directory: /work/wt/names
# Build directory: /work/wt/names
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("git_engine")
subdirs("web")
subdirs("app")
subdirs("packaging")
subdirs("tests")
