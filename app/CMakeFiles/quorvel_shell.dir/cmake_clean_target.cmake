file(REMOVE_RECURSE
  "libquorvel_shell.a"
)
