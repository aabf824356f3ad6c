// libFuzzer target for the reader of command files: a file of definition
// lines (comments, continuations, debug-information markers) or a native
// list holding such a text, read twice from a stream so that the second
// reading replaces the definitions of the first. Any bytes either define
// commands or define none; never a crash, a read past the data or a store
// whose names, bodies and flags disagree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kelm/core/exception.h"
#include "nuxa/nuxa.h"

using namespace kelm_library;

namespace {

void check_store(const nuxa& nx) {
  for (unsigned int s = 0; s < 128; ++s) {
    const nuxa::Texts& names = nx.command_names[s];
    if (names.width != nx.commands[s].width || names.width != nx.command_has_arguments[s].width) __builtin_trap();
    for (unsigned int l = 0; l < names.width; ++l) {
      if (!names[l].data || nuxa::command_hash(names[l].data) != s) __builtin_trap();
      if (l && std::strcmp(names[l - 1].data, names[l].data) >= 0) __builtin_trap();
      unsigned int slot = 0, position = 0;
      if (!nx.find_command(names[l].data, slot, position) || slot != s || position != l) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  nuxa interpreter(nullptr, nullptr, false);
  interpreter.verbosity = -1;
  kelm::Exception_mode_scope quiet(0);
  for (int pass = 0; pass < 2; ++pass) {
    std::FILE* const file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!file) return 0;
    unsigned int count_new = 0, count_replaced = 0;
    try {
      interpreter.import_commands(file, "fuzz.nuxa", &count_new, &count_replaced);
    } catch (const KelmException&) {
    } catch (const nuxa_exception&) {
    }
    std::fclose(file);
    if (pass && count_new) __builtin_trap();  // the same definitions again replace, never add
    check_store(interpreter);
  }
  return 0;
}
