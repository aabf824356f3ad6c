// Test and benchmark driver (not installed, not part of the plug-in): runs a
// Nuxa command line with the built-in script library on the images of native
// list files, then prints the resulting images, their names and the status,
// and optionally saves the images.
//
//   nuxa_run [-n] [-q] [-o output.kelm] 'command line' [input.kelm ...]
//     -n  without the built-in script library
//     -q  do not print the images at the end
//     -o  save the resulting images (native list format)
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "kelm/core/exception.h"
#include "nuxa/nuxa.h"

using namespace kelm_library;

namespace {

int usage() {
  std::fprintf(stderr, "usage: nuxa_run [-n] [-q] [-o output.kelm] 'command line' [input.kelm ...]\n");
  return 2;
}

void print_image(unsigned int index, const char* name, const Kelm<float>& img) {
  std::printf("[%u] '%s' (%u,%u,%u,%u)", index, name, img.width, img.height, img.depth, img.spectrum);
  const uint64 n = img.is_empty() ? 0 : img.size();
  if (n) {
    std::printf(" =");
    for (uint64 l = 0; l < n && l < 16; ++l) std::printf(" %.9g", static_cast<double>(img[l]));
    if (n > 16) std::printf(" ...");
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  bool with_library = true, is_quiet = false;
  const char* output = nullptr;
  int a = 1;
  for (; a < argc && argv[a][0] == '-' && argv[a][1]; ++a) {
    if (!std::strcmp(argv[a], "-n")) {
      with_library = false;
    } else if (!std::strcmp(argv[a], "-q")) {
      is_quiet = true;
    } else if (!std::strcmp(argv[a], "-o") && a + 1 < argc) {
      output = argv[++a];
    } else {
      break;  // a command line that begins with '-'
    }
  }
  if (a >= argc) return usage();
  const char* const command_line = argv[a++];
  try {
    KelmList<float> images;
    KelmList<char> names;
    for (; a < argc; ++a) {
      KelmList<float> loaded;
      loaded.load_kelm(nullptr, argv[a]);
      const char* const base = nuxa::display_basename(argv[a]);
      for (unsigned int l = 0; l < loaded.width; ++l)
        names.insert(Kelm<char>(base, static_cast<unsigned int>(std::strlen(base)) + 1, 1, 1, 1, false));
      images.insert(loaded);
    }
    int status = 0;
    {
      nuxa interpreter(nullptr, nullptr, with_library);
      try {
        interpreter.run(command_line, images, names);
      } catch (nuxa_exception& e) {
        std::printf("error: %s\n", e.what());
        status = 1;
      }
      std::printf("status: '%s'\n", interpreter.status.data ? interpreter.status.data : "");
    }
    std::printf("images: %u\n", images.width);
    if (!is_quiet)
      for (unsigned int l = 0; l < images.width; ++l)
        print_image(l, l < names.width && names[l].data ? names[l].data : "", images[l]);
    if (output) images.save_kelm(nullptr, output);
    return status;
  } catch (KelmException& e) {
    std::fprintf(stderr, "nuxa_run: %s\n", e.what());
    return 1;
  } catch (std::bad_alloc&) {
    // The interpreter's own texts and lists (an image that cannot be held
    // is the library's exception above).
    std::fprintf(stderr, "nuxa_run: Failed to allocate memory.\n");
    return 1;
  }
}
