// libFuzzer target for the interpreter's text handling: command-line
// splitting, item substitution and the import of command definitions. Any
// text either works or fails with the interpreter's (or the library's)
// exception; never a crash, a hang or a sanitizer report. The first byte
// chooses what the rest of the input is fed to.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "nuxa/nuxa.h"

using namespace kelm_library;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!size) return 0;
  const unsigned int mode = data[0] % 3;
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
      default: {
        unsigned int count_new = 0, count_replaced = 0;
        interpreter.import_commands(text.c_str(), "fuzz", &count_new, &count_replaced);
        for (unsigned int s = 0; s < 128; ++s)
          if (interpreter.command_names[s].width != interpreter.commands[s].width) __builtin_trap();
      }
    }
  } catch (const nuxa_exception&) {
  } catch (const KelmException&) {
  }
  return 0;
}
