// The file form of `input`, as far as the library reads files today: native
// list files, read whole, the images named after the file. The readers of
// the other formats, options, downloads and named lists come with the file
// formats and replace this file.
#include <string>

#include "kelm/core/files.h"
#include "nuxa/commands/input.h"

using namespace kelm_library;

namespace nuxa_commands {

void input_files(Command& c, const char* argument, Images& new_images, Texts& new_names,
                 const char* position_label) {
  const std::string name(argument);
  if (!kelm::is_readable(name.c_str())) {
    // An item that is nothing else gets the "unknown" report of the item
    // loop, which looks for a library error; an explicit input its own.
    if (c.is_implicit_input)
      throw KelmIOException("kelm::fopen(): Failed to open file '%s' with mode 'rb'.", name.c_str());
    c.error("Unknown filename '%s'.", c.shown(name.c_str()));
  }
  c.print("Input file '%s' at position%s", c.shown(name.c_str()), position_label);
  Images images;
  images.load_kelm(nullptr, name.c_str());
  const Text shown_name(name.c_str(), static_cast<unsigned int>(name.size()) + 1, 1, 1, 1, false);
  for (unsigned int l = 0; l < images.width; ++l) new_names.insert(l ? shown_name.get_mark_copy() : shown_name);
  images.move_to(new_images, new_images.width);
}

}  // namespace nuxa_commands
