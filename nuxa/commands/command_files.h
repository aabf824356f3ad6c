// What `command` and `input` share when they import a file of custom-command
// definitions: the interpreter's messages set aside meanwhile, and the line
// of counts that completes their message.
#pragma once

#include "nuxa/commands/command.h"

namespace nuxa_commands {

// Sets aside the status text, the verbosity (-1 meanwhile) and the debug
// mode of an import, and gives them back on every way out.
class Quiet_import {
 public:
  explicit Quiet_import(nuxa& nx);
  ~Quiet_import();
  Quiet_import(const Quiet_import&) = delete;
  Quiet_import& operator=(const Quiet_import&) = delete;

 private:
  nuxa& nx_;
  int verbosity_;
  bool is_debug_;
  Text status_;
};

// " (%u new, %u replaced, total: %u).", continuing the line of the message
// (nothing when messages are off).
void print_import_counts(Command& c, unsigned int count_new, unsigned int count_replaced);

}  // namespace nuxa_commands
