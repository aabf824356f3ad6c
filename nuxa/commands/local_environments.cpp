// Local environments (local ... onfail ... endlocal) that run a stretch of
// the item list on a sub-list of the images and may catch its errors, and
// the commands that leave runs early: return, quit, noarg.
#include <cstring>

#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

// Does item open a local environment, counting "local[...]" and "l[...]"
// after a '+', '-' or "--" prefix?
bool is_local_opener(const char* it) {
  // The double minus is tested first. Otherwise only one of its two characters would be removed
  // and the comparison would fail.
  if (it[0] == '-' && it[1] == '-') it += 2;
  else if (it[0] == '+' || it[0] == '-') ++it;
  // The bracket is part of the compared prefix, so local[0,1] matches but a longer word that
  // merely starts with local does not.
  return !std::strcmp(it, "local") || !std::strcmp(it, "l") || !std::strncmp(it, "local[", 6) ||
         !std::strncmp(it, "l[", 2);
}

bool is_local_closer(const char* it) {
  it = without_minus(it);
  return !std::strcmp(it, "endlocal") || !std::strcmp(it, "endl");
}

// From the current position: stops on an `onfail` of this environment
// (true), or after its matching endlocal (false).
bool find_onfail(Command& c) {
  const Texts& items = c.run.command_line;
  // Counts open environments, starting with the one whose body failed. An onfail met at depth 2 or
  // more belongs to a nested environment and is passed over.
  unsigned int depth = 1;
  // The loop variable is a reference to the run's own position, so the scan moves the run and no
  // separate update is needed afterwards.
  for (unsigned int& p = c.run.position; p < items.width; ++p) {
    const char* const it = items[p].data;
    // Items that start with byte 1 are markers, not commands. They are still read while skipping,
    // so the run's marker state stays right for the place where it resumes.
    if (*it == 1) {
      c.run.read_marker(c.interpreter, it);
      continue;
    }
    if (is_local_opener(it)) {
      ++depth;
    } else if (is_local_closer(it)) {
      if (!--depth) {
        // Steps past the closer, because the environment is already over and endlocal must not be
        // executed for it.
        ++p;
        return false;
      }
    } else if (depth == 1 && !std::strcmp(without_minus(it), "onfail")) {
      return true;
    }
  }
  return false;
}

// The selected images are moved into child lists and the items that follow run on them in a nested
// _run. If that raises a nuxa_exception, the run continues after this environment's onfail, if
// there is one. Whatever the outcome, the child images are put back before control leaves, and an
// error that was not caught is thrown again only after that.
void local_command(Command& c) {
  nuxa& nx = c.interpreter;
  push_block(nx, "*local");
  if (c.is_very_verbose()) c.print("Start 'local...endlocal' block, with selected image%s.", c.label());
  Images child_images;
  Texts child_names;
  try {
    take_selected_images(c, "local", child_images, child_names, true);
  } catch (...) {
    // Taking the images failed before anything ran, so only the block entry has to be undone.
    pop_block(nx);
    throw;
  }
  c.run.apply_pending(nx);
  // Measured after the push, so it includes the entry of this environment. Cutting to depth keeps
  // that entry, and cutting to depth - 1 drops it.
  const unsigned int depth = nx.call_stack.width;
  const bool was_running = nx.is_running;
  nuxa_exception held;
  bool has_error = false;
  try {
    nx._run(c.run.command_line, c.run.position, child_images, child_names, c.images, c.image_names,
            c.run.scope_sizes, c.run.is_noarg, nullptr, c.run.run_selection);
  } catch (nuxa_exception& e) {
    nx.is_running = was_running;
    // Drops what the failed body left on the stack but keeps the local entry on top, since the
    // onfail part still runs inside this environment and its endlocal checks for that entry.
    truncate_call_stack(nx, depth);
    if (find_onfail(c)) {
      if (c.is_very_verbose()) c.print("Reach 'onfail' block.");
      // find_onfail stops on the onfail item itself. Running it again would skip straight to
      // endlocal, so it is stepped over.
      ++c.run.position;
      try {
        nx._run(c.run.command_line, c.run.position, child_images, child_names, c.images, c.image_names,
                c.run.scope_sizes, c.run.is_noarg, nullptr, nullptr);
      } catch (nuxa_exception& e2) {
        nx.is_running = was_running;
        // An error raised in the onfail part replaces the one that led there.
        held = e2;
        has_error = true;
      } catch (...) {
        // Exceptions of other types are not held: the stack and the images are restored at once
        // and the exception goes on unchanged.
        truncate_call_stack(nx, depth - 1);
        put_back_images(c, child_images, child_names, false);
        throw;
      }
    } else {
      // Without an onfail the error is held, not rethrown here, so that the cleanup below is done
      // first.
      held = e;
      has_error = true;
    }
  } catch (...) {
    truncate_call_stack(nx, depth - 1);
    put_back_images(c, child_images, child_names, false);
    throw;
  }
  // After an error, entries of inner blocks may still lie above the local one, so the stack is cut
  // to a known depth. After a normal end a single pop is enough.
  if (has_error)
    truncate_call_stack(nx, depth - 1);
  else
    pop_block(nx);
  put_back_images(c, child_images, child_names, false);
  if (has_error) throw held;
}

void endlocal_command(Command& c) {
  if (!is_block(c.interpreter, 'l'))
    c.error("Command 'endlocal': Not associated to a 'local' command within the same scope.");
  if (c.is_very_verbose()) c.print("End 'local...endlocal' block.");
  // Tells the enclosing code that the nested run ended at its closer, while is_leaving makes this
  // run stop.
  c.run.is_ended_by_endlocal = true;
  c.is_leaving = true;
}

// Reached as an ordinary item when the body ended without an error, so the onfail part has to be
// skipped. The scan stops on the matching endlocal, not after it, so that endlocal is executed and
// closes the environment.
void onfail_command(Command& c) {
  if (!is_block(c.interpreter, 'l'))
    c.error("Command 'onfail': Not associated to a 'local' command within the same scope.");
  const Texts& items = c.run.command_line;
  unsigned int depth = 1;
  for (unsigned int& p = c.run.position; p < items.width; ++p) {
    const char* const it = items[p].data;
    if (*it == 1) {
      c.run.read_marker(c.interpreter, it);
      continue;
    }
    if (is_local_opener(it))
      ++depth;
    else if (is_local_closer(it) && !--depth)
      return;
  }
}

void return_command(Command& c) {
  nuxa& nx = c.interpreter;
  if (c.is_very_verbose()) c.print("Return.");
  // Moving to the end of the items leaves nothing more for this run to execute.
  c.run.position = c.run.command_line.width;
  // Unwinds the loop and condition entries opened since the enclosing command or environment. It
  // stops at an entry without a star, which is not a block, or at one whose second character is l
  // or s.
  while (nx.call_stack.width) {
    const char* const e = nx.call_stack.back().data;
    if (e[0] != '*' || e[1] == 'l' || e[1] == 's') break;
    // Each loop entry removed also lowers its loop counter, which would otherwise still count a
    // loop that has been left. The test for zero keeps the unsigned-style count from going below
    // it.
    if (e[1] == 'd' && nx.nb_do) --nx.nb_do;
    else if (e[1] == 'f' && nx.nb_for) --nx.nb_for;
    else if (e[1] == 'r' && nx.nb_repeat) --nx.nb_repeat;
    nx.call_stack.remove(nx.call_stack.width - 1);
  }
  nx.is_return = true;
  c.is_leaving = true;
}

void quit_command(Command& c) {
  nuxa& nx = c.interpreter;
  c.print("Quit Nuxa interpreter.");
  nx.do_states.assign();
  nx.for_states.assign();
  nx.repeat_states.assign();
  // The counters are cleared together with the state lists they index, so no loop appears to be
  // active.
  nx.nb_do = nx.nb_for = nx.nb_repeat = 0;
  c.run.position = c.run.command_line.width;
  nx.is_quit = true;
  nx.results_shown = true;
  nx.abort_flag->store(true);
  c.is_leaving = true;
}

void noarg_command(Command& c) {
  c.print("Discard command arguments.");
  // The pointer may be null, in which case there is no one to tell and the command has no effect.
  if (c.run.is_noarg) *c.run.is_noarg = true;
}

}  // namespace

Command_family local_environment_commands() {
  static const unsigned int flow = whole_item | no_image_change;
  static const Command_entry table[] = {
      {"local", &local_command, 0},       {"endlocal", &endlocal_command, flow}, {"endl", &endlocal_command, flow},
      {"onfail", &onfail_command, flow},  {"return", &return_command, flow},     {"quit", &quit_command, flow},
      {"noarg", &noarg_command, flow},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
