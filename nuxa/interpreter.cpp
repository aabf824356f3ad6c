// The interpreter object: construction with the script library and the
// extra commands, the first run, later runs with their per-run reset, and
// destruction, which gives back the exception mode and the abort registration.
#include <sys/time.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <mutex>

#include "kelm/core/abort.h"
#include "kelm/core/mutex.h"
#include "kelm/core/random.h"
#include "kelm/math/math.h"
#include "nuxa/nuxa.h"

using namespace kelm_library;

namespace {

// Wall-clock time since the Epoch: 5 s and 250999 microseconds give 5250, the fraction of a
// millisecond being dropped. The seconds are widened before the multiplication so that it is done
// in 64 bits.
uint64 milliseconds_now() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<uint64>(tv.tv_sec) * 1000 + static_cast<uint64>(tv.tv_usec) / 1000;
}

// The library's long loops read the abort flag of the current thread's run.
std::atomic<bool>* registry_reader() { return nuxa::process_abort_flag(nullptr, nullptr); }

// Once per process: seeds the library's generator and installs the reader of
// the abort registry into the library.
unsigned int process_seed() {
  // call_once makes concurrent first constructions wait until the seed and both hooks are in
  // place; later calls just return the stored seed.
  static unsigned int seed = 0;
  static std::once_flag once;
  std::call_once(once, [] {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    // Process number and time are mixed so that processes started together get different states.
    // The sum is unsigned, so it wraps around harmlessly.
    const unsigned int state = static_cast<unsigned int>(getpid()) +
                               static_cast<unsigned int>(tv.tv_sec) * 1000U +
                               static_cast<unsigned int>(tv.tv_usec / 1000);
    seed = kelm::_rand(state, true);
    kelm::set_abort_flag_reader(&registry_reader);
    // Through this hook an ext() in a math expression comes back to the interpreter that is
    // running the item loop.
    kelm::set_math_ext_callback(&nuxa::run_for_math_ext);
  });
  return seed;
}

// Restores the running flag of an interpreter on every way out of a run.
struct Running_guard {
  // A reference to the interpreter's own flag, so the interpreter must outlive the guard. The flag
  // is cleared under the same mutex that run() holds when it tests and sets it.
  bool& flag;
  explicit Running_guard(bool& f) : flag(f) {}
  ~Running_guard() {
    kelm::Mutex_lock lock(kelm::mutex_running_flag);
    flag = false;
  }
};

}  // namespace

// Both lengths count the terminating zero, so the stored texts can be read as C strings. A null
// argument leaves its text empty.
nuxa_exception::nuxa_exception(const char* command_name, const char* message_text) {
  if (command_name) command.assign(command_name, static_cast<unsigned int>(std::strlen(command_name)) + 1, 1, 1, 1);
  if (message_text) message.assign(message_text, static_cast<unsigned int>(std::strlen(message_text)) + 1, 1, 1, 1);
}

// Called by each constructor before construct(), so that the flags, pointers and counters have
// defined values even if the construction fails early. The variable slots start out pointing at
// the interpreter's own tables.
void nuxa::initialize_fields() {
  for (unsigned int l = 0; l < 128; ++l) {
    variable_slots[l] = &variables[l];
    variable_name_slots[l] = &variable_names[l];
  }
  display_window = nullptr;
  focale3d = 700;
  light3d_x = light3d_y = 0;
  light3d_z = -5e8f;
  specl3d = 0.15f;
  specs3d = 0.8f;
  own_progress = -1;
  progress = &own_progress;
  reference_time = 0;
  nb_do = nb_for = nb_repeat = 0;
  pending_newlines = 0;
  debug_file = debug_line = no_position;
  saved_exception_mode = kelm::exception_mode();
  verbosity = 0;
  mode3d = 4;
  moded3d = -1;
  results_shown = false;
  is_debug = false;
  is_running = false;
  is_start = false;
  is_return = false;
  is_quit = false;
  double3d = true;
  has_debug_info = false;
  check_elif = false;
  own_abort.store(false);
  abort_flag = &own_abort;
  thread_abort.store(false);
  starting_command_line = nullptr;
  expansion_depth = 0;
}

// Order matters here: the hooks, the locale and the exception mode come first, then the tables are
// emptied, commands are imported, predefined variables are set, and finally the items run. An item
// can therefore use any imported command or predefined variable.
template<typename T>
void nuxa::_nuxa(const char* command_line, Images<T>& images, Texts& image_names, const char* extra_commands,
                 bool include_stdlib, float* p_progress, std::atomic<bool>* p_abort) {
  builtin_name_index();
  process_seed();
  // Makes the C library read and write numbers with a decimal point, whatever the user's locale.
  // run_items() sets it again, since the host program may change it between runs.
  std::setlocale(LC_NUMERIC, "C");
  // The mode must be read before it is replaced: the destructor puts this value back.
  saved_exception_mode = kelm::exception_mode();
  kelm::_exception_mode(0, true);

  is_debug = false;
  double3d = true;
  pending_newlines = 0;
  verbosity = 0;
  mode3d = 4;
  moded3d = -1;
  focale3d = 700;
  light3d_texture.assign();
  light3d_x = light3d_y = 0;
  light3d_z = -5e8f;
  specl3d = 0.15f;
  specs3d = 0.8f;
  starting_command_line = command_line;
  reference_time = milliseconds_now();

  // Emptying the variables is not enough: the slots must also point back at this object's own
  // tables, because variables are reached through them.
  for (unsigned int l = 0; l < 128; ++l) {
    commands[l].assign();
    command_names[l].assign();
    command_has_arguments[l].assign();
    variables[l].assign();
    variable_names[l].assign();
    variable_slots[l] = &variables[l];
    variable_name_slots[l] = &variable_names[l];
  }

  if (include_stdlib) {
    const Text& library = decompress_standard_library();
    if (library.data) import_commands(library.data);
  }
  import_commands(extra_commands);

  char buffer[64];
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  unsigned int nb_cpus = static_cast<unsigned int>(cpus);
  if (!nb_cpus) nb_cpus = 1;
  kelm::locked_snprintf(buffer, sizeof(buffer), "%u", nb_cpus);
  assign_variable("_cpus", buffer, '=', nullptr);
  kelm::locked_snprintf(buffer, sizeof(buffer), "%u", static_cast<unsigned int>(getpid()));
  assign_variable("_pid", buffer, '=', nullptr);
  assign_variable("_prerelease", "261221", '=', nullptr);
  assign_variable("_version", "100", '=', nullptr);
  assign_variable("_path_rc", path_rc(), '=', nullptr);
  assign_variable("_path_user", path_user(), '=', nullptr);

  // Without a command line the list stays empty, but run_items() is still called, so the per-run
  // state is set up in that case too.
  Texts items;
  if (command_line) items = split_command_line(command_line);
  try {
    run_items(items, images, image_names, p_progress, p_abort);
  } catch (nuxa_exception&) {
    print(images, nullptr, "Abort Nuxa interpreter (caught exception).\n");
    throw;
  }
}

// Wraps _nuxa() for the constructors. The mode is read into a local first, so that it can be
// restored even when _nuxa() fails before saving its own copy.
template<typename T>
void nuxa::construct(const char* command_line, Images<T>& images, Texts& image_names, const char* extra_commands,
                     bool include_stdlib, float* p_progress, std::atomic<bool>* p_abort) {
  const unsigned int mode = kelm::exception_mode();
  try {
    _nuxa(command_line, images, image_names, extra_commands, include_stdlib, p_progress, p_abort);
  } catch (...) {
    // The destructor will not run: undo what the construction did.
    kelm::_exception_mode(mode, true);
    remove_abort_flags(this);
    throw;
  }
}

template<typename T>
nuxa::nuxa(const char* command_line, Images<T>& images, Texts& image_names, const char* extra_commands,
           bool include_stdlib, float* p_progress, std::atomic<bool>* p_abort) {
  initialize_fields();
  construct(command_line, images, image_names, extra_commands, include_stdlib, p_progress, p_abort);
}

// The images and names are local: whatever the command line leaves in them is gone when the
// constructor returns. Callers that need the results use the constructor above.
nuxa::nuxa(const char* command_line, const char* extra_commands, bool include_stdlib, float* p_progress,
           std::atomic<bool>* p_abort) {
  Images<float> images;
  Texts image_names;
  initialize_fields();
  construct(command_line, images, image_names, extra_commands, include_stdlib, p_progress, p_abort);
}

nuxa::nuxa() {
  Images<float> images;
  Texts image_names;
  initialize_fields();
  verbosity = -1;
  construct(nullptr, images, image_names, nullptr, true, nullptr, nullptr);
  verbosity = 0;
}

nuxa::~nuxa() {
  kelm::_exception_mode(saved_exception_mode, true);
  remove_abort_flags(this);
}

// Runs a command line on an existing interpreter, keeping its commands and variables. The running
// flag is tested and set in one locked step, so of two threads calling at once one runs and the
// other gets the exception.
template<typename T>
nuxa& nuxa::run(const char* command_line, Images<T>& images, Texts& image_names, float* p_progress,
                std::atomic<bool>* p_abort) {
  {
    kelm::Mutex_lock lock(kelm::mutex_running_flag);
    if (is_running) {
      lock.unlock();
      // The run in progress keeps its flag and its status; nothing of the
      // object is read or written here, since that run may be going on in
      // another thread.
      char text[256];
      kelm::locked_snprintf(text, sizeof(text),
                            "*** Error in ./ *** An instance of Nuxa interpreter %p is already running.",
                            static_cast<void*>(this));
      throw nuxa_exception(nullptr, text);
    }
    is_running = true;
  }
  // Made after the flag has been claimed. A refused call throws before this point, and so does not
  // clear the flag of the run in progress.
  Running_guard guard(is_running);
  starting_command_line = command_line;
  is_debug = false;
  const Texts items = split_command_line(command_line);
  run_items(items, images, image_names, p_progress, p_abort);
  return *this;
}

nuxa& nuxa::run(const char* command_line, float* p_progress, std::atomic<bool>* p_abort) {
  Images<float> images;
  Texts image_names;
  return run(command_line, images, image_names, p_progress, p_abort);
}

// Shared by construction and by run(): it puts back what belongs to a single run, such as the call
// stack, loop states, status and flags, then enters the item loop. Variables, commands and 3d
// settings are not touched, which is how they last from one run to the next.
template<typename T>
nuxa& nuxa::run_items(const Texts& items, Images<T>& images, Texts& image_names, float* p_progress,
                      std::atomic<bool>* p_abort) {
  // One counter for each of the 128 variable slots, starting at zero for the outermost scope.
  unsigned int scope_sizes[128] = {};
  std::setlocale(LC_NUMERIC, "C");
  // The stack starts with the root scope ".", which appears as "./" in message prefixes.
  call_stack.assign(1);
  call_stack[0].assign(".", 2, 1, 1, 1);
  nb_do = nb_for = nb_repeat = 0;
  do_states.assign();
  for_states.assign();
  repeat_states.assign();
  status.assign();
  pending_newlines = 0;
  debug_file = debug_line = no_position;
  results_shown = true;
  is_debug = false;
  is_start = true;
  is_return = false;
  is_quit = false;
  has_debug_info = false;
  check_elif = false;
  progress = p_progress ? p_progress : &own_progress;
  // A caller's flag is used as it stands, so an abort requested before the run is not lost. The
  // interpreter's own flag is cleared, or an earlier abort would stop this run too.
  if (p_abort) {
    abort_flag = p_abort;
  } else {
    own_abort.store(false);
    abort_flag = &own_abort;
  }
  thread_abort.store(false);
  // Registers the flag for this interpreter; registry_reader() later looks it up for the library's
  // loops. The destructor removes the registration.
  process_abort_flag(abort_flag, this);
  *progress = -1;

  // Looks ahead for "debug" or "-debug" so that debug lines start with the first item, not where
  // the option stands. One leading dash is skipped, so "--debug" does not match. This has to
  // follow the reset of is_debug above.
  for (unsigned int l = 0; l < items.width; ++l) {
    const char* it = items[l].data;
    if (!it) continue;
    if (*it == '-') ++it;
    if (!std::strcmp(it, "debug")) {
      is_debug = true;
      break;
    }
  }

  // At the top level there is no calling scope, so the list and its names are passed a second time
  // as their own parents.
  unsigned int position = 0;
  return _run(items, position, images, image_names, images, image_names, scope_sizes, nullptr, nullptr, nullptr);
}

template nuxa::nuxa(const char*, Images<float>&, Texts&, const char*, bool, float*, std::atomic<bool>*);
template nuxa& nuxa::run(const char*, Images<float>&, Texts&, float*, std::atomic<bool>*);
template nuxa& nuxa::run_items(const Texts&, Images<float>&, Texts&, float*, std::atomic<bool>*);
