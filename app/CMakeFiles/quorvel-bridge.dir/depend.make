# Empty dependencies file for quorvel-bridge.
# This may be replaced when dependencies are built.
