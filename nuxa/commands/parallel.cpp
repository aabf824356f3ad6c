// `parallel` and `mutex`. The command lines of `parallel` run one after the
// other on the calling thread, each by an interpreter of its own held in a
// record; `mutex` locks and unlocks the 256 script mutexes of the process.
#include "nuxa/commands/parallel.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "kelm/core/mutex.h"
#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"
#include "nuxa/commands/texts.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

typedef _nuxa_parallel<float> Record;

//--- Script mutexes ---------------------------------------------------------------
//
// The table `nuxa_mutex`: a locked mutex belongs to the thread and the run
// that locked it; any thread may unlock it. A lock by the thread that
// already holds the mutex is refused instead of waiting for ever, a lock
// that waits looks at the run's abort flags so that a cancelled run does not
// hang, and a run that ends by an error or an abort gives back the mutexes
// it still holds.

struct Script_mutex {
  bool is_locked = false;
  std::thread::id holder;
  unsigned long long run = 0;
};

enum Lock_result { lock_taken, lock_held_by_run, lock_held_by_thread };

struct Script_mutex_table {
  std::mutex guard;
  std::condition_variable released;
  Script_mutex entries[256];
};

// Built on first use (thread-safe) and never destroyed.
Script_mutex_table& nuxa_mutex() {
  static Script_mutex_table* const table = new Script_mutex_table;
  return *table;
}

// Waits while another thread holds mutex n; refuses a mutex that the
// current thread holds already (in this run or an earlier one).
Lock_result lock_script_mutex(unsigned int n, const nuxa& nx) {
  Script_mutex_table& t = nuxa_mutex();
  const std::thread::id self = std::this_thread::get_id();
  const unsigned long long run = current_thread_run();
  bool is_aborted = false;
  {
    std::unique_lock<std::mutex> lock(t.guard);
    Script_mutex& m = t.entries[n];
    if (m.is_locked && m.holder == self) return m.run == run ? lock_held_by_run : lock_held_by_thread;
    while (m.is_locked && !is_aborted) {
      t.released.wait_for(lock, std::chrono::milliseconds(50));
      is_aborted = nx.abort_flag->load() || nx.thread_abort.load();
    }
    if (!is_aborted) {
      m.is_locked = true;
      m.holder = self;
      m.run = run;
    }
  }
  if (is_aborted) throw KelmAbortException();
  return lock_taken;
}

void unlock_script_mutex(unsigned int n) {
  Script_mutex_table& t = nuxa_mutex();
  {
    std::lock_guard<std::mutex> lock(t.guard);
    t.entries[n].is_locked = false;
  }
  t.released.notify_all();
}

void mutex_command(Command& c) {
  const char* const arg = c.argument();
  unsigned int n = 0, action = 1;
  // %u keeps the low 32 bits of a number too large for them (4294967296
  // reads as 0) and of a negative one: the same text read as numbers bounds
  // the values.
  double number = 0, lock = 1;
  if (!(scan(arg, "%u", &n) && scan(arg, "%lf", &number)) &&
      !(scan(arg, "%u,%u", &n, &action) && scan(arg, "%lf,%lf", &number, &lock)))
    c.invalid_argument("mutex");
  if (n > 255 || action > 1 || !(number >= 0 && number <= 255) || !(lock >= 0 && lock <= 1))
    c.invalid_argument("mutex");
  c.print("%s mutex #%u.", action ? "Lock" : "Unlock", n);
  if (!action) {
    unlock_script_mutex(n);
  } else {
    const Lock_result result = lock_script_mutex(n, c.interpreter);
    if (result == lock_held_by_run) c.error("Command 'mutex': Mutex #%u is already locked by the current run.", n);
    if (result == lock_held_by_thread)
      c.error("Command 'mutex': Mutex #%u is already locked by an earlier run of the current thread.", n);
  }
  c.consume();
}

//--- Parallel -----------------------------------------------------------------------------

void swap_lists(nuxa::Texts& a, nuxa::Texts& b) {
  std::swap(a.width, b.width);
  std::swap(a.allocated_width, b.allocated_width);
  std::swap(a.data, b.data);
}

// The caller's command store, lent to a record's interpreter while its line
// runs: the line uses (and changes) the very lists of the caller.
class Store_loan {
 public:
  Store_loan(nuxa& owner, nuxa& borrower) : owner_(owner), borrower_(borrower) { exchange(); }
  ~Store_loan() { exchange(); }
  Store_loan(const Store_loan&) = delete;
  Store_loan& operator=(const Store_loan&) = delete;

 private:
  void exchange() {
    kelm::Mutex_lock lock(kelm::mutex_command_store);
    for (unsigned int l = 0; l < 128; ++l) {
      swap_lists(owner_.commands[l], borrower_.commands[l]);
      swap_lists(owner_.command_names[l], borrower_.command_names[l]);
      swap_lists(owner_.command_has_arguments[l], borrower_.command_has_arguments[l]);
    }
    swap_lists(owner_.command_files, borrower_.command_files);
  }
  nuxa& owner_;
  nuxa& borrower_;
};

// A command line of the argument, with the item codes that stand outside
// double quotes turned back into their characters.
std::string decoded_line(const Text& piece) {
  std::string s(piece.data);
  bool is_quoted = false;
  for (char& ch : s) {
    if (ch == '"') {
      is_quoted = !is_quoted;
      continue;
    }
    if (is_quoted) continue;
    switch (ch) {
      case 23: ch = '$'; break;
      case 24: ch = '{'; break;
      case 25: ch = '}'; break;
      case 26: ch = ','; break;
      case 28: ch = '"'; break;
      default: break;
    }
  }
  return s;
}

void prepare_record(Command& c, Record& record, unsigned int index, const Text& piece) {
  nuxa& nx = c.interpreter;
  Run_frame& run = c.run;
  nuxa& r = *record.interpreter;
  record.images = &run.images;
  record.image_names = &run.image_names;
  record.parent_images = &run.parent_images;
  record.parent_image_names = &run.parent_image_names;
  record.run_selection = run.run_selection;
  record.records = &run.parallel_groups->list;
  record.is_started = true;
  for (unsigned int l = 0; l < 128; ++l) record.scope_sizes[l] = 0;
  if (run.scope_sizes) record.scope_sizes[126] = run.scope_sizes[126], record.scope_sizes[127] = run.scope_sizes[127];

  // Variables: own empty slots 0 to 125, a copy of slot 126, the caller's
  // own lists for slot 127.
  for (unsigned int l = 0; l < 126; ++l) {
    r.variables[l].assign();
    r.variable_names[l].assign();
    r.variable_slots[l] = &r.variables[l];
    r.variable_name_slots[l] = &r.variable_names[l];
  }
  r.variables[126] = *nx.variable_slots[126];
  r.variable_names[126] = *nx.variable_name_slots[126];
  r.variable_slots[126] = &r.variables[126];
  r.variable_name_slots[126] = &r.variable_names[126];
  r.variable_slots[127] = nx.variable_slots[127];
  r.variable_name_slots[127] = nx.variable_name_slots[127];

  r.call_stack = nx.call_stack;
  char entry[32];
  kelm::locked_snprintf(entry, sizeof(entry), "*thread%d", static_cast<int>(index));
  r.call_stack.insert(Text(entry, static_cast<unsigned int>(std::strlen(entry)) + 1, 1, 1, 1, false));
  r.light3d_texture = nx.light3d_texture;
  r.status = nx.status;
  r.debug_file = nx.debug_file;
  r.debug_line = nx.debug_line;
  r.focale3d = nx.focale3d;
  r.light3d_x = nx.light3d_x;
  r.light3d_y = nx.light3d_y;
  r.light3d_z = nx.light3d_z;
  r.specl3d = nx.specl3d;
  r.specs3d = nx.specs3d;
  r.pending_newlines = nx.pending_newlines;
  r.reference_time = nx.reference_time;
  r.verbosity = nx.verbosity;
  r.mode3d = nx.mode3d;
  r.moded3d = nx.moded3d;
  r.results_shown = nx.results_shown;
  r.is_debug = nx.is_debug;
  r.double3d = nx.double3d;
  r.own_abort.store(nx.own_abort.load());
  r.abort_flag = nx.abort_flag;
  // The record's construction registered its own flag for the thread: the
  // library's loops must go on watching the caller's.
  nuxa::process_abort_flag(r.abort_flag, &r);
  r.own_progress = 0;
  r.progress = &r.own_progress;
  r.is_start = r.is_return = r.is_quit = r.check_elif = false;
  r.thread_abort.store(false);

  const std::string line = decoded_line(piece);
  record.command_line = r.split_command_line(line.c_str());
}

void run_record(nuxa& caller, Record& record) {
  nuxa& r = *record.interpreter;
  nuxa::process_abort_flag(r.abort_flag, &r);
  r.has_debug_info = false;
  const Store_loan loan(caller, r);
  unsigned int position = 0;
  try {
    r._run(record.command_line, position, *record.images, *record.image_names, *record.parent_images,
           *record.parent_image_names, record.scope_sizes.data, nullptr, nullptr, record.run_selection);
  } catch (nuxa_exception& e) {
    record.error_command = e.command;
    record.error_message = e.message;
  }
}

void parallel_command(Command& c) {
  nuxa& nx = c.interpreter;
  const char* text = c.argument();
  const char* shown = c.are_messages_on() ? c.shown(text) : "";
  bool is_wait = true;
  if ((text[0] == '0' || text[0] == '1') && (text[1] == ',' || !text[1])) {
    is_wait = text[0] == '1';
    const std::size_t skip = text[1] ? 2 : 1;
    text += skip;
    shown += std::strlen(shown) >= skip ? skip : std::strlen(shown);
  }

  // The command lines: the text and its terminating zero cut at the commas.
  const Texts pieces = split_text(text, ',');
  const unsigned int count = pieces.width;

  if (!c.run.parallel_groups) c.run.parallel_groups = new Parallel_groups;
  kelm_library::KelmList<Record>& groups = c.run.parallel_groups->list;
  {
    Kelm<Record> group(count, 1, 1, 1);
    groups.insert(Kelm<Record>());
    group.swap(groups.back());
  }
  const unsigned int group_index = groups.width - 1;
  c.print("Execute %d commands '%s' (run sequentially, parallel computing disabled).", static_cast<int>(count),
          shown);

  Kelm<Record>& group = groups[group_index];
  for (unsigned int l = 0; l < count; ++l) prepare_record(c, group[l], l, pieces[l]);
  for (unsigned int l = 0; l < count; ++l) run_record(nx, groups[group_index][l]);

  Kelm<Record>& done = groups[group_index];
  if (is_wait) {
    bool is_shown = nx.results_shown;
    for (unsigned int l = 0; l < count; ++l) is_shown = is_shown && done[l].interpreter->results_shown;
    nx.results_shown = is_shown;
    done[0].interpreter->status.move_to(nx.status);
    for (unsigned int l = 0; l < count; ++l)
      if (done[l].error_message.data && *done[l].error_message.data) {
        c.consume();
        throw nuxa_exception(done[l].error_command.data, done[l].error_message.data);
      }
    groups.remove(group_index);
  } else {
    // Without wait no error is raised: each one is reported as a warning.
    for (unsigned int l = 0; l < count; ++l)
      if (done[l].error_message.data && *done[l].error_message.data)
        nx.warn(c.images, nullptr, false, "%s", done[l].error_message.data);
  }
  c.consume();
}

}  // namespace

void release_script_mutexes_of_run() {
  Script_mutex_table& t = nuxa_mutex();
  const std::thread::id self = std::this_thread::get_id();
  const unsigned long long run = current_thread_run();
  {
    std::lock_guard<std::mutex> lock(t.guard);
    for (Script_mutex& m : t.entries)
      if (m.is_locked && m.holder == self && m.run == run) m.is_locked = false;
  }
  t.released.notify_all();
}

Command_family parallel_commands() {
  static const Command_entry table[] = {
      {"parallel", &parallel_command, whole_item | no_image_change},
      {"mutex", &mutex_command, whole_item | no_image_change},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
