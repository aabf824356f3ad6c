// libFuzzer target for the interpreter's text handling: command-line
// splitting, item substitution, the import of command definitions and runs
// of whole command lines. Any text either works or fails with the
// interpreter's (or the library's) exception; never a crash, a hang or a
// sanitizer report. The first byte chooses what the rest of the input is fed
// to.
//
// Runs are kept harmless: the link wraps (fuzz/CMakeLists.txt) the places
// where the interpreter reaches outside the process, so that no run starts a
// program, reads or lists files, downloads, writes files or sleeps; commands
// that would do so fail with the library's exception. A watchdog cancels a
// run through its abort flag, as a user would, when it lasts too long or
// holds too much memory.
#include <sanitizer/allocator_interface.h>
#include <spawn.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "kelm/core/exception.h"
#include "nuxa/commands/command.h"
#include "nuxa/nuxa.h"

using namespace kelm_library;

// The wrapped functions (the linker sends every call of the library to the
// __wrap_ form, __real_ is the original).
extern "C" {
int __wrap_posix_spawn(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                       char* const*, char* const*) {
  return EPERM;
}
int __real_nanosleep(const struct timespec*, struct timespec*);
int __wrap_nanosleep(const struct timespec*, struct timespec* rest) {
  if (rest) rest->tv_sec = rest->tv_nsec = 0;
  return 0;
}
}

namespace kelm_library {
namespace kelm {
struct Download_options;
}
}  // namespace kelm_library

// kelm::is_readable, kelm::load_network, nuxa_commands::input_files and
// nuxa_commands::find_command_entry, by their link names.
extern "C" bool __wrap__ZN12kelm_library4kelm11is_readableEPKc(const char*) { return false; }
extern "C" char* __wrap__ZN12kelm_library4kelm12load_networkEPKcPcjbS2_PKNS0_16Download_optionsE(
    const char* url, char*, unsigned int, bool, char*, const kelm::Download_options*) {
  throw KelmIOException("kelm::load_network(): Unable to load '%s' (no network in the fuzz target).", url);
}
extern "C" void __wrap__ZN13nuxa_commands11input_filesERNS_7CommandEPKcRN12kelm_library8KelmListIfEERNS5_IcEES3_(
    nuxa_commands::Command&, const char* argument, nuxa_commands::Images&, nuxa_commands::Texts&, const char*) {
  throw KelmIOException("kelm::fopen(): Failed to open file '%s' with mode 'rb'.", argument);
}
extern "C" const nuxa_commands::Command_entry* __real__ZN13nuxa_commands18find_command_entryEPKc(const char*);

namespace {

void disabled(nuxa_commands::Command& c) {
  throw KelmArgumentException("Command '%s' is disabled in the fuzz target.", c.name.c_str());
}

// `command` imports definitions from its argument or, when the argument names
// a file or an address, from there: only definitions (they hold a ':') run.
void command_definitions_only(nuxa_commands::Command& c) {
  if (!std::strchr(c.argument(), ':')) disabled(c);
  __real__ZN13nuxa_commands18find_command_entryEPKc("command")->handler(c);
}

const nuxa_commands::Command_entry disabled_entry = {"disabled", &disabled, 0};
const nuxa_commands::Command_entry command_entry = {"command", &command_definitions_only, 0};

}  // namespace

extern "C" const nuxa_commands::Command_entry* __wrap__ZN13nuxa_commands18find_command_entryEPKc(const char* name) {
  // Files, programs, the network, time and the screen.
  static const char* const blocked[] = {"output", "exec", "files", "wait", "camera", "screen"};
  for (const char* b : blocked)
    if (!std::strcmp(name, b)) return &disabled_entry;
  if (!std::strcmp(name, "command")) return &command_entry;
  return __real__ZN13nuxa_commands18find_command_entryEPKc(name);
}

namespace {

std::atomic<bool> abort_request(false);
std::atomic<long long> deadline(0);  // milliseconds of the steady clock; 0: none
const std::size_t memory_limit = std::size_t(2) << 30;

long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void start_watchdog() {
  // Messages and displayed values go nowhere.
  if (std::FILE* const null = std::fopen("/dev/null", "w")) kelm::output(null);
  std::thread([] {
    for (;;) {
      struct timespec t = {0, 10000000L};
      __real_nanosleep(&t, nullptr);
      const long long d = deadline.load();
      if (d && (now_ms() > d || __sanitizer_get_current_allocated_bytes() > memory_limit)) abort_request = true;
    }
  }).detach();
}

}  // namespace

// Single allocations beyond 256 MiB fail (the library reports them) rather
// than count as the fuzzer's out-of-memory: an image that large already takes
// seconds per pass under the sanitizers, and not every pass reads the abort
// flag.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=256:allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::once_flag once;
  std::call_once(once, start_watchdog);
  if (!size) return 0;
  const unsigned int mode = data[0] % 4;
  const std::string text(reinterpret_cast<const char*>(data + 1), strnlen(reinterpret_cast<const char*>(data + 1), size - 1));
  nuxa interpreter(nullptr, nullptr, false);
  interpreter.verbosity = -1;
  KelmList<float> images(2);
  images[0].assign(3, 2, 1, 2);
  for (unsigned int k = 0; k < images[0].size(); ++k) images[0][k] = static_cast<float>(k);
  KelmList<char> names;
  const char* const labels[] = {"first.png", "[second]"};
  for (const char* l : labels) names.insert(Kelm<char>(l, static_cast<unsigned int>(std::strlen(l)) + 1, 1, 1, 1, false));
  unsigned int sizes[128] = {};
  try {
    switch (mode) {
      case 0: interpreter.split_command_line(text.c_str()); break;
      case 1: {
        interpreter.import_commands("foo : echo $1 ${2=x}\n  bar", "fuzz");
        Kelm<char> res = interpreter.expand_item(text.c_str(), images, names, images, names, sizes, nullptr, true);
        break;
      }
      case 3: {
        abort_request = false;
        deadline = now_ms() + 2000;
        try {
          interpreter.run(text.c_str(), images, names, nullptr, &abort_request);
        } catch (...) {
          deadline = 0;
          throw;
        }
        deadline = 0;
        break;
      }
      default: {
        unsigned int count_new = 0, count_replaced = 0;
        interpreter.import_commands(text.c_str(), "fuzz", &count_new, &count_replaced);
        for (unsigned int s = 0; s < 128; ++s)
          if (interpreter.command_names[s].width != interpreter.commands[s].width) __builtin_trap();
      }
    }
  } catch (const nuxa_exception&) {
  } catch (const KelmException&) {
  } catch (const KelmAbortException&) {
  }
  return 0;
}
