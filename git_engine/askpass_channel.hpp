#pragma once
// The private channel through which our askpass program (quorvel-askpass) asks the running
// operation's user for what git or ssh wants: a user name, a password, a passphrase, whether to
// trust a host key. Only the user can reach the channel (a socket in a folder only they can
// open), and only a program that knows the operation's secret token is answered. Answers pass
// straight through: never logged, never written anywhere, not kept.

#include <vector>

#include "operation.hpp"
#include "run_git.hpp"

// The environment that sends git's and ssh's questions to `op`; empty when it cannot ask (no
// one listens, the channel or our askpass program is missing), so git fails as it would
// without a terminal.
std::vector<EnvOverride> askpass_environment(const Operation& op);
