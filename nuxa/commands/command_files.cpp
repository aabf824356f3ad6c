// The import state and count line shared by `command` and `input`.
#include "nuxa/commands/command_files.h"

#include <cstdio>

#include "kelm/core/mutex.h"

using namespace kelm_library;

namespace nuxa_commands {

// Quiet_import takes the interpreter's message state over for the length of an import, and
// print_import_counts then ends the message line under the console mutex.
Quiet_import::Quiet_import(nuxa& nx) : nx_(nx), verbosity_(nx.verbosity), is_debug_(nx.is_debug) {
  nx.status.move_to(status_);
  nx.verbosity = -1;
  nx.is_debug = false;
}

Quiet_import::~Quiet_import() {
  nx_.verbosity = verbosity_;
  nx_.is_debug = is_debug_;
  status_.move_to(nx_.status);
}

void print_import_counts(Command& c, unsigned int count_new, unsigned int count_replaced) {
  if (!c.are_messages_on()) return;
  kelm::Mutex_lock lock(kelm::mutex_console);
  const unsigned int total = c.interpreter.command_count();
  std::FILE* const out = kelm::output();
  // A count of zero is left out, except that with both at zero the last form prints "0 replaced".
  if (count_new && count_replaced)
    std::fprintf(out, " (%u new, %u replaced, total: %u).", count_new, count_replaced, total);
  else if (count_new)
    std::fprintf(out, " (%u new, total: %u).", count_new, total);
  else
    std::fprintf(out, " (%u replaced, total: %u).", count_replaced, total);
  // The text ends without a newline, so it is flushed here.
  std::fflush(out);
}

}  // namespace nuxa_commands
