file(REMOVE_RECURSE
  "libgit_engine.a"
)
