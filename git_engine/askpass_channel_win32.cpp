// Windows has no askpass channel yet: operations there fail as without a terminal, and the
// user's credential helpers (Git Credential Manager) still ask in their own windows.

#include "askpass_channel.hpp"

std::vector<EnvOverride> askpass_environment(const Operation&) { return {}; }

// No switch keeps a Windows process out of crash dumps here yet: holding changes nothing.
HoldingSecret::HoldingSecret() {}
HoldingSecret::~HoldingSecret() {}
