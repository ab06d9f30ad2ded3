#pragma once
// Which tags a remote has, asked of the remote itself (git keeps no record of a remote's tags
// the way it keeps remote-tracking branches). Declared apart from GitEngine so that only its
// users are rebuilt when it changes; implemented in tags.cpp.

#include <string>

#include "records.hpp"

// {"remote": name, "known": bool, "tags": [names…]}; "known" is false, with "error" holding
// git's text, when the remote could not be asked (offline, no access, no such remote).
Json list_remote_tags(const std::string& path, const std::string& remote);
