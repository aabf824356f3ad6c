// The built-in script library: the program carries its text as a compressed
// serialized buffer, made at build time from nuxa/library/*.nx; it is read
// back once per process.
#include <cstring>
#include <exception>

#include "embedded/nuxa_standard_library.h"
#include "kelm/core/mutex.h"
#include "nuxa/nuxa.h"

using namespace kelm_library;

namespace {

// Returns a zero-terminated text in every case that returns: any standard exception, including the
// two thrown here, ends in a warning and an empty library, so the interpreter still starts with
// its built-in commands.
nuxa::Text read_library() {
  nuxa::Text text;
  try {
    const Kelm<unsigned char> buffer(embedded::nuxa_standard_library, 1, embedded::nuxa_standard_library_size, 1,
                                     1, true);
    KelmList<char> list = KelmList<char>::get_unserialize(buffer);
    if (list.width != 1) throw KelmArgumentException("nuxa::decompress_standard_library(): Invalid library.");
    const Kelm<char>& chars = list[0];
    const uint64 n = chars.is_empty() ? 0 : chars.size();
    // The width is an unsigned int and needs one more place for the zero: 0xFFFFFFFF characters
    // would make it wrap to 0.
    if (n >= 0xFFFFFFFFULL) throw KelmArgumentException("nuxa::decompress_standard_library(): Invalid library.");
    text.assign(static_cast<unsigned int>(n) + 1, 1, 1, 1);
    if (n) std::memcpy(text.data, chars.data, static_cast<std::size_t>(n));
    text.data[n] = 0;
  } catch (std::exception&) {
    {
      kelm::Mutex_lock lock(kelm::mutex_console);
      std::fprintf(kelm::output(), "[nuxa] %s*** Warning *** Could not decompress Nuxa standard library, ignoring it.%s\n",
                   "", "");
      std::fflush(kelm::output());
    }
    text.assign(1, 1, 1, 1);
    text.data[0] = 0;
  }
  return text;
}

}  // namespace

const nuxa::Text& nuxa::decompress_standard_library() {
  // Initialized on first use, with other threads waiting for it; the returned reference stays good
  // until the program ends.
  static const Text text = read_library();
  return text;
}
