// The file form of `input`, as far as the library reads files today: native
// list files, read whole, the images named after the file, and named lists
// (.nxz, or any other file whose last image is a names column), which give
// the stored names. The readers of the other formats, options and downloads
// come with the file formats.
#include <string>

#include "kelm/core/files.h"
#include "kelm/io/nxz.h"
#include "nuxa/commands/input.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

std::string lower_extension(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string ext = name.substr(dot + 1);
  for (char& ch : ext)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return ext;
}

}  // namespace

void input_files(Command& c, const char* argument, Images& new_images, Texts& new_names,
                 const char* position_label) {
  const std::string name(argument);
  if (!kelm::is_readable(name.c_str())) {
    // An item that is nothing else gets the "unknown" report of the item
    // loop, which looks for a library error; an explicit input, and an item
    // that has the form of a value, the report of the input.
    if (c.is_implicit_input && !is_value_text(name.c_str()))
      throw KelmIOException("kelm::fopen(): Failed to open file '%s' with mode 'rb'.", name.c_str());
    c.error("Unknown filename '%s'.", c.shown(name.c_str()));
  }
  c.print("Input file '%s' at position%s", c.shown(name.c_str()), position_label);
  const std::string ext = lower_extension(name);
  Images images;
  if (ext != "kelm" && ext != "kelmz") {
    // A named list: its names replace the naming after the file.
    Texts names;
    const kelm::Nxz_status status = kelm::load_nxz(name.c_str(), images, names);
    if (status == kelm::nxz_count_mismatch)
      c.error("Command 'input': File '%s' is not in .nxz format (numbers of images and names do not match).",
              c.shown(name.c_str()));
    if (status == kelm::nxz_ok) {
      images.move_to(new_images, new_images.width);
      names.move_to(new_names, new_names.width);
      return;
    }
    if (ext == "nxz")
      c.error("Command 'input': File '%s' is not in .nxz format (magic number not found).", c.shown(name.c_str()));
  }
  images.load_kelm(nullptr, name.c_str());
  const Text shown_name(name.c_str(), static_cast<unsigned int>(name.size()) + 1, 1, 1, 1, false);
  for (unsigned int l = 0; l < images.width; ++l) new_names.insert(l ? shown_name.get_mark_copy() : shown_name);
  images.move_to(new_images, new_images.width);
}

}  // namespace nuxa_commands
