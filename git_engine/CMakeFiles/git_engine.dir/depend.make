# Empty dependencies file for git_engine.
# This may be replaced when dependencies are built.
