# Empty compiler generated dependencies file for quorvel-askpass.
# This may be replaced when dependencies are built.
