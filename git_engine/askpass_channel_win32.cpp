// Windows has no askpass channel yet: operations there fail as without a terminal, and the
// user's credential helpers (Git Credential Manager) still ask in their own windows.

#include "askpass_channel.hpp"

std::vector<EnvOverride> askpass_environment(const Operation&) { return {}; }
