# Empty custom commands generated dependencies file for web_bundle.
# This may be replaced when dependencies are built.
