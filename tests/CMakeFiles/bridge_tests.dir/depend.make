# Empty dependencies file for bridge_tests.
# This may be replaced when dependencies are built.
