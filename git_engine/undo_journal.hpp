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
  std::string problem;  // why the state before could not be read, when that failed
};

// Whether `operation` changes a repository and is therefore recorded.
bool is_recorded_change(const std::string& operation);

// Never throw: a journal that cannot be read or written must not stop the operation itself.
ChangeRecording begin_change(const std::string& path, const std::string& operation, const Json& args);
// Empty when the change was recorded (or there was nothing to record); otherwise the sentence
// that says the undo history could not keep it, and why, for the operation's answer.
std::string finish_change(const ChangeRecording& recording, bool ok);
