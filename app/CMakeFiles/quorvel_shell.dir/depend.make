# Empty dependencies file for quorvel_shell.
# This may be replaced when dependencies are built.
