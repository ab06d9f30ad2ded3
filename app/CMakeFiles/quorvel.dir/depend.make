# Empty dependencies file for quorvel.
# This may be replaced when dependencies are built.
