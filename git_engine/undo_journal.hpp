#pragma once
// Recording the changes Quorvel makes to a repository, for undo (undo.cpp). The bridge wraps
// every operation that changes a repository: begin before it runs, finish after, so no
// operation has to know it is being recorded.

#include <string>

#include "records.hpp"

struct ChangeRecording {
  std::string path;
  std::string action;
  Json args;    // the operation's arguments by parameter name
  Json before;  // what the repository looked like, and what taking the change back needs
  bool active = false;
};

// Whether `operation` changes a repository and is therefore recorded.
bool is_recorded_change(const std::string& operation);

// Never throw: a journal that cannot be read or written must not stop the operation itself.
ChangeRecording begin_change(const std::string& path, const std::string& operation, const Json& args);
void finish_change(const ChangeRecording& recording, bool ok);
