#pragma once
// Talks to the real quorvel-bridge executable: sends request lines, reads one answer a line.

#include <string>
#include <vector>

#include "git_engine.hpp"

namespace bridge_client {

// Sends each request (as one JSON line) and returns the answers in order.
std::vector<Json> exchange(const std::vector<Json>& requests, const std::vector<EnvOverride>& env = {});

// One call: {"id": 1, "op": op, "args": args}; returns the whole answer object.
Json call(const std::string& op, const Json& args, const std::vector<EnvOverride>& env = {});

// The bridge executable where another user can start it. Tests that run it as an unprivileged
// user (the suite runs as root in CI) cannot reach the build tree when the checkout lies below a
// private folder such as /root: the binary is copied once into a world-readable folder.
std::string bridge_for_another_user();

}  // namespace bridge_client
