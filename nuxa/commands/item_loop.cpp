// The item loop: one call of nuxa::_run carries out a list of items on an
// image list and its name list (registration among the running calls, debug
// markers, fatal checks, substitution and recognition of each item, the
// abort check, the dispatch to built-in commands, custom commands,
// assignments and input), turns library exceptions and failed allocations
// into interpreter errors, ends quietly on an abort, and checks at its end
// for blocks left open.
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "kelm/core/files.h"
#include "kelm/core/mutex.h"
#include "nuxa/commands/command.h"
#include "nuxa/commands/recognition.h"
#include "nuxa/commands/views.h"
#include "nuxa/debug_marker.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

// Where the fatal-error messages send bug reports.
const char* const issue_tracker = "the issue tracker of the Nuxa project";

struct Run_registration {
  const nuxa::Run_record& record;
  explicit Run_registration(const nuxa::Run_record& r) : record(r) { nuxa::register_run(record); }
  ~Run_registration() { nuxa::unregister_run(record); }
  Run_registration(const Run_registration&) = delete;
  Run_registration& operator=(const Run_registration&) = delete;
};

void replace_all(std::string& s, const char* from, const char* to) {
  const std::size_t n = std::strlen(from);
  for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + n)) s.replace(p, n, to);
}

// A library message as the interpreter shows it.
std::string interpreter_message(const char* message) {
  if (!std::strncmp(message, "[nuxa_math_parser] ", 19)) message += 19;
  std::string s(message);
  replace_all(s, "Kelm<", "nuxa<");
  replace_all(s, "kelm:", "nuxa:");
  return s;
}

// A failure that left a command: "Command '%s': %s" under the name as
// written, the message alone for a one-character name.
[[noreturn]] void command_error(nuxa& nx, const Command& command, const std::string& message) {
  const std::string& written = command.written_name;
  if (written.size() >= 2) {
    std::size_t skip = 0;
    while (skip < written.size() && (written[skip] == '-' || written[skip] == '+')) ++skip;
    const std::string field = written.substr(skip);
    nx.error(command.images, nullptr, field.c_str(), "Command '%s': %s", written.c_str(), message.c_str());
  }
  nx.error(command.images, nullptr, nullptr, "%s", message.c_str());
}

// An item that is no command: an assignment, else the argument of `input`.
void assignment_or_input(Command& c) {
  if (assign_variables(c)) return;
  nuxa& nx = c.interpreter;
  c.is_implicit_input = true;
  c.raw_argument = c.item.c_str();
  c.written_name = c.name = "input";
  c.clear_selection();
  c.has_selection = false;
  const Handler input = find_input_handler();
  if (!input) unknown_item_error(c);
  try {
    input(c);
  } catch (KelmException&) {
    // Only an item that cannot be read as a file is unknown: the failure of
    // a value form (an allocation, a formula) is reported as it is.
    if (!c.is_file_input) throw;
    std::string file(c.item);
    if (!file.empty()) nuxa::decode_escape_codes(&file[0]);
    if (!kelm::is_readable(file.c_str())) unknown_item_error(c);
    throw;
  }
  nx.results_shown = false;
}

// `i` and `input` written as commands: the next item is read as input.
void explicit_input(Command& c) {
  const Handler input = find_input_handler();
  c.settle_selection();
  if (!input) c.error("Unknown filename '%s'.", c.shown(c.argument(true)));
  c.name = "input";
  input(c);
  c.interpreter.results_shown = false;
}

void dispatch(Command& c, const Name_check& check) {
  nuxa& nx = c.interpreter;
  if (!check.has_command_form) {
    assignment_or_input(c);
    return;
  }
  const std::string item_as_written = c.item, rest_as_written = c.rest;
  expand_shortcut(c);
  const Command_entry* e = find_command_entry(c.name.c_str());
  if (e && (e->flags & whole_item) && c.rest != c.name) e = nullptr;
  if (e && (e->flags & without_plus) && c.is_get) e = nullptr;
  if (e) {
    if (!(e->flags & whole_item)) c.settle_selection();
    e->handler(c);
    if (!(e->flags & no_image_change)) nx.results_shown = false;
    return;
  }
  // A custom command: found by the name check, or looked up now under the
  // name as written and under its full form (so that a custom `i` wins over
  // the built-in input).
  unsigned int slot = 0, position = 0;
  // A selection read against display windows, scopes, parent images or
  // insertion places is read again against the images for a custom command.
  const bool is_reselected = is_special_selection(c);
  if (check.is_found_in_store && c.name == nx.command_names[check.slot][check.position].data) {
    slot = check.slot;
    position = check.position;
  } else if (!nx.find_command(c.written_name.c_str(), slot, position) &&
             (c.name == c.written_name || !nx.find_command(c.name.c_str(), slot, position))) {
    slot = nuxa::no_position;
  }
  if (slot != nuxa::no_position) {
    if (is_reselected) parse_item_selection(c, true);
    c.settle_selection();
    call_custom_command(c, slot, position);
    return;
  }
  if (!c.is_get && (c.written_name == "i" || c.written_name == "input")) {
    explicit_input(c);
    return;
  }
  c.item = item_as_written;
  c.rest = rest_as_written;
  assignment_or_input(c);
}

// Steps of one item, from the argument look-ahead to the dispatch.
void run_item(Command& c) {
  nuxa& nx = c.interpreter;
  Run_frame& run = c.run;
  const Texts& items = run.command_line;
  const unsigned int position = run.position;

  // Argument look-ahead: debug markers after the item become pending.
  unsigned int next = position + 1;
  while (next < items.width && items[next].data[0] == 1) {
    run.read_marker(nx, items[next].data);
    ++next;
  }
  c.item_position = position;
  c.argument_position = next;
  c.raw_argument = next < items.width ? items[next].data : "";

  // Substitution, prefix, command form and selection.
  const char* const written_item = items[position].data;
  const Text expanded = nx.expand_item(written_item, run.images, run.image_names, run.parent_images,
                                       run.parent_image_names, run.scope_sizes, run.run_selection, false);
  c.item = expanded.data;
  split_prefix(c);
  const Name_check check = recognise(c);
  run.position = next;

  // `v` and `verbose` act before the item's messages are decided.
  if (check.has_command_form && !c.is_get && (c.rest == "v" || c.rest == "verbose")) take_verbose_argument(c);

  if (nx.is_debug) {
    if (std::strcmp(written_item, c.item.c_str()))
      nx.debug(c.images, "Item '%s' -> '%s', selection%s.", written_item, c.item.c_str(), c.label());
    else
      nx.debug(c.images, "Item '%s', selection%s.", written_item, c.label());
  }
  if (nx.is_start) {
    nx.print(c.images, nullptr, "Start Nuxa interpreter.");
    nx.is_start = false;
  }
  if (nx.abort_flag->load() || nx.thread_abort.load()) throw KelmAbortException();
  dispatch(c, check);
}

}  // namespace

}  // namespace nuxa_commands

using namespace nuxa_commands;

template<typename T>
nuxa& nuxa::_run(const Texts& command_line, unsigned int& position, Images<T>& images, Texts& image_names,
                 Images<T>& parent_images, Texts& parent_image_names, const unsigned int* scope_sizes, bool* is_noarg,
                 const char* caller_arguments, const Selection* run_selection) {
  if (!command_line.width || position >= command_line.width) {
    debug("Return from empty function '%s/'.", call_stack.width ? call_stack.back().data : "");
    return *this;
  }
  const Run_record record = {this, &images, &image_names, &parent_images, &parent_image_names, scope_sizes,
                             run_selection};
  const Run_registration registration(record);
  if (image_names.width > images.width) image_names.remove(images.width, image_names.width - 1);
  while (image_names.width < images.width) image_names.insert(Text("[unnamed]", 10, 1, 1, 1, false));

  if (is_debug) {
    if (is_start) {
      print(images, nullptr, "Start Nuxa interpreter (in debug mode).");
      debug("Initial command line: '%s'.", starting_command_line ? starting_command_line : "");
    }
    pending_newlines = 2;
    debug("%sEnter scope '%s/'.%s", "", call_stack.width ? call_stack.back().data : "", "");
    is_start = false;
  }
  const unsigned int entry_depth = call_stack.width;
  const unsigned int entry_debug_line = debug_line;
  Run_frame frame(command_line, position, images, image_names, parent_images, parent_image_names, scope_sizes,
                  is_noarg, caller_arguments, run_selection);
  // Views an earlier run of the caller left in its list are watched again.
  if (!frame.thread_depth) register_list_views(images);

  for (;;) {
    if (is_quit || is_return) break;
    frame.apply_pending(*this);
    if (position >= command_line.width) break;
    while (position < command_line.width && command_line[position].data[0] == 1) {
      if (read_debug_marker(command_line[position].data + 1, debug_line, debug_file)) has_debug_info = true;
      ++position;
    }
    if (position >= command_line.width) break;
    if (images.width != image_names.width)
      error("Nuxa encountered a fatal error (images (%u) and images names (%u) have different size). "
            "Please submit a bug report, at: %s",
            images.width, image_names.width, issue_tracker);
    if (!call_stack.width)
      error("Nuxa encountered a fatal error (empty call stack). Please submit a bug report, at: %s", issue_tracker);
    if (call_stack.width >= max_nesting) error("Call stack overflow (infinite recursion?).");

    Command command(*this, frame);
    try {
      // What a reader passed on of the file it read (an outside program's
      // warning) is the item's warning.
      const kelm::Passed_warnings passed;
      run_item(command);
      for (const std::string& w : passed.texts())
        warn(command.images, nullptr, false, "Command '%s': %s", command.written_name.c_str(),
             interpreter_message(w.c_str()).c_str());
      end_item(command);
    } catch (KelmAbortException&) {
      if (verbosity > 0 || is_debug) print(images, nullptr, "Abort Nuxa interpreter (caught abort signal).");
      nb_do = nb_for = nb_repeat = 0;
      do_states.assign();
      for_states.assign();
      repeat_states.assign();
      position = command_line.width;
      is_quit = true;
      results_shown = true;
      debug_line = entry_debug_line;
      return *this;
    } catch (KelmException& e) {
      command_error(*this, command, interpreter_message(e.what()));
    } catch (std::bad_alloc&) {
      command_error(*this, command, out_of_memory_message);
    } catch (std::length_error&) {
      command_error(*this, command, out_of_memory_message);
    }
    if (command.is_leaving) break;
  }

  // End of the run.
  if (images.width != image_names.width)
    error(images, nullptr, nullptr,
          "Internal error: Images (%u) and images names (%u) have different size, at return point.", images.width,
          image_names.width);
  if (!call_stack.width) error(images, nullptr, nullptr, "Internal error: Empty call stack at return point.");
  if (!is_quit && !is_return) {
    const char* const top = call_stack.back().data;
    const char* missing = nullptr;
    const char* opener = nullptr;
    if (!std::strncmp(top, "*do", 3)) {
      missing = "while";
      opener = "do";
    } else if (!std::strncmp(top, "*for", 4)) {
      missing = "done";
      opener = "for";
    } else if (!std::strncmp(top, "*if", 3)) {
      missing = "endif";
      opener = "if";
    } else if (!std::strncmp(top, "*repeat", 7)) {
      missing = "done";
      opener = "repeat";
    } else if (!std::strncmp(top, "*local", 6) && !frame.is_ended_by_endlocal) {
      missing = "endlocal";
      opener = "local";
    }
    if (missing) {
      unsigned int line = 0;
      if (kelm::locked_sscanf(top, "*%*[a-z]#%u", &line) == 1)
        error(images, nullptr, nullptr, "A '%s' command is missing (for '%s', line #%u), before return point.",
              missing, opener, line);
      error(images, nullptr, nullptr, "A '%s' command is missing, before return point.", missing);
    }
  } else if (call_stack.width > entry_depth) {
    call_stack.remove(entry_depth, call_stack.width - 1);
  }

  end_run(*this, frame);
  if (!results_shown && call_stack.width == 1 && images.width) {
    Text host;
    if (get_variable("_host", scope_sizes, host) && host.data && !std::strcmp(host.data, "cli")) {
      Selection all;
      all.assign(1, images.width, 1, 1);
      for (unsigned int l = 0; l < images.width; ++l) all[l] = l;
      print_selected_images(images, image_names, all, true);
    }
    results_shown = true;
  }
  debug("%sExit scope '%s/'.%s\n", "", call_stack.back().data, "");
  if (call_stack.width == 1) {
    if (is_quit) {
      if (verbosity >= 0 || is_debug) {
        kelm::Mutex_lock lock(kelm::mutex_console);
        std::fputc('\n', kelm::output());
        std::fflush(kelm::output());
      }
    } else {
      print(images, nullptr, "End Nuxa interpreter.\n");
      is_quit = true;
    }
  }
  if (frame.is_ended_by_endlocal)
    frame.apply_pending(*this);
  else
    debug_line = entry_debug_line;
  return *this;
}

template nuxa& nuxa::_run(const Texts&, unsigned int&, Images<float>&, Texts&, Images<float>&, Texts&,
                          const unsigned int*, bool*, const char*, const Selection*);
