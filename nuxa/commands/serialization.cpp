// serialize, unserialize and endian: the selected images packed, with their
// names, into one image holding a serialized native list and back, and the
// byte order of values reversed.
#include <cstring>
#include <string>

#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"
#include "nuxa/commands/texts.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

// Each word here except "float" has its own branch in serialized(); "float" is served by the last
// return there. A word added to this table without a branch would be accepted and then packed as
// float.
const char* const pixel_type_words[] = {"uchar", "unsigned char", "char",           "ushort", "unsigned short",
                                        "short", "uint",          "unsigned int",   "int",    "uint64",
                                        "unsigned int64",         "int64",          "float",  "double"};

bool is_pixel_type_word(const char* word) {
  for (const char* const w : pixel_type_words)
    if (!std::strcmp(w, word)) return true;
  return false;
}

// The whole list is converted to T first, so that get_serialize packs values of T and not those of
// the images as they are held.
template<typename T> Kelm<unsigned char> serialized_as(const Images& list, bool is_compressed) {
  kelm_library::KelmList<T> converted;
  converted.assign(list, false);
  return converted.get_serialize(is_compressed);
}

Kelm<unsigned char> serialized(const Images& list, const std::string& type, bool is_compressed) {
  if (type == "uchar" || type == "unsigned char") return serialized_as<unsigned char>(list, is_compressed);
  if (type == "char") return serialized_as<char>(list, is_compressed);
  if (type == "ushort" || type == "unsigned short") return serialized_as<unsigned short>(list, is_compressed);
  if (type == "short") return serialized_as<short>(list, is_compressed);
  if (type == "uint" || type == "unsigned int") return serialized_as<unsigned int>(list, is_compressed);
  if (type == "int") return serialized_as<int>(list, is_compressed);
  if (type == "uint64" || type == "unsigned int64") return serialized_as<uint64>(list, is_compressed);
  if (type == "int64") return serialized_as<int64>(list, is_compressed);
  if (type == "double") return serialized_as<double>(list, is_compressed);
  return list.get_serialize(is_compressed);
}

// The names column: "NXZ", 0, then each name and its 0, as a column.
Image names_column(const Texts& names) {
  Texts pieces;
  // The length 4 takes in the closing 0 of the literal, which is_names_column tests for and
  // names_of_column skips.
  pieces.insert(Text("NXZ", 4, 1, 1, 1, false));
  for (unsigned int l = 0; l < names.width; ++l) pieces.insert(names[l]);
  Text row = pieces.get_append('x', 0);
  const unsigned int n = static_cast<unsigned int>(row.size());
  // The row becomes a column by rewriting its dimensions only; the values stay in place because n
  // x 1 and 1 x n hold the same count. One name "ab" with its 0 gives 4 + 3 = 7 values, hence a 1
  // x 7 column.
  row.width = 1;
  row.height = n;
  row.depth = row.spectrum = 1;
  return Image(row);
}

void serialize(Command& c) {
  const char* const arg = c.argument();
  char word[256] = {};
  unsigned int is_compressed = 1, has_names = 1;
  std::string type = "float";
  if ((scan(arg, "%255[a-z ]", word) || scan(arg, "%255[a-z ],%u", word, &is_compressed) ||
       scan(arg, "%255[a-z ],%u,%u", word, &is_compressed, &has_names)) &&
      is_pixel_type_word(word) && is_compressed <= 1 && has_names <= 1) {
    type = word;
    c.consume();
  } else {
    // A form that did not match may already have written one of these, so both defaults are put
    // back. The type is still "float" and the argument is not consumed.
    is_compressed = has_names = 1;
  }
  const unsigned int n = c.selected_count();
  c.print("Serialize %simage%s viewed as %sbuffer%s of %s values into a single %scompressed image.",
          has_names ? "names " : "", c.label(), n == 1 ? "a " : "", n == 1 ? "" : "s", type.c_str(),
          is_compressed ? "" : "un");
  // An empty selection must stop here: selection[0] is read below, and n - 1 would wrap around.
  if (!n) return;
  // The slot after the n images, index n, is for the names column. It has to be the last one,
  // since unserialize looks for it at the back of the list.
  Images list(n + (has_names ? 1 : 0));
  Texts names(n);
  for (unsigned int l = 0; l < n; ++l) {
    const Image& img = c.selected(l);
    list[l].assign(img.data, img.width, img.height, img.depth, img.spectrum, true);
    names[l] = c.image_names[c.selection[l]];
  }
  if (has_names) names_column(names).move_to(list[n]);
  Image result(serialized(list, type, is_compressed != 0));
  // Emptied before c.images changes, because its entries were set up on the data pointers of
  // images that are removed or replaced below.
  list.assign();
  const unsigned int first = c.selection[0];
  if (c.is_get) {
    c.append_image(result, c.image_names[first].get_mark_copy());
  } else {
    // With three images selected, the second and third go and the packed result takes the place of
    // the first, whose name is left alone.
    c.remove_selected(1, n - 1);
    result.move_to(c.images[first]);
  }
}

// The names held by a names column: the runs of non-zero values after its
// "NXZ" and 0, each a one-row text.
Texts names_of_column(const Image& column) {
  const Text values(column);
  const unsigned int n = static_cast<unsigned int>(values.size());
  // Four values or fewer hold the marker alone, and n - 4 below must not wrap around.
  if (n <= 4) return Texts();
  const Text tail(values.data + 4, n - 4, 1, 1, 1, false);
  const Text zero(1, 1, 1, 1, 0);
  const Texts pieces = tail.get_split(zero, 0, false);
  Texts names(pieces.width);
  for (unsigned int l = 0; l < pieces.width; ++l) row_text(pieces[l]).move_to(names[l]);
  return names;
}

// The size is tested before the first four values are read. An ordinary one-column image that
// starts with these values is taken for a names column too.
bool is_names_column(const Image& img) {
  return img.width == 1 && img.depth == 1 && img.spectrum == 1 && img.size() >= 4 && kelm::cast<char>(img[0]) == 'N' &&
         kelm::cast<char>(img[1]) == 'X' && kelm::cast<char>(img[2]) == 'Z' && !kelm::cast<char>(img[3]);
}

void unserialize(Command& c) {
  c.print("Unserialize image%s.", c.label());
  // The shift between the selected indices and the current ones. If image 0 unpacks into 3 images,
  // offset becomes 2 and the image selected as 1 is found at 3.
  long long offset = 0;
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    const unsigned int ind = static_cast<unsigned int>(c.selection[l] + offset);
    // The values are the bytes that serialize wrote, one byte per value,
    // whatever the stored type: read as a byte buffer, uncompressed floats
    // come back as the floats they were (a float buffer would take them in
    // place, one float per value).
    Images list = Images::get_unserialize(Kelm<unsigned char>(c.images[ind]));
    // Nothing was unpacked: the image and its name stay as they are, and offset does not change.
    if (!list.width) continue;
    // Taken now because the entry is removed below before the new names are inserted.
    const Text source_name(c.image_names[ind]);
    Texts names(list.width);
    if (is_names_column(list.back())) {
      const Texts stored = names_of_column(list.back());
      list.remove(list.width - 1);
      names.assign(list.width);
      for (unsigned int k = 0; k < list.width; ++k)
        names[k] = k < stored.width ? stored[k] : Text("[unnamed]", 10, 1, 1, 1, false);
    } else {
      for (unsigned int k = 0; k < list.width; ++k) names[k] = k ? source_name.get_mark_copy() : source_name;
    }
    // Read before the list is moved away. It is 0 when the list held only a names column, and
    // offset then falls by one, hence its signed type.
    const unsigned int count = list.width;
    if (c.is_get) {
      // Results of the get form go to the end, so the selected indices still hold and offset stays
      // 0.
      list.move_to(c.images, c.images.width);
      names.move_to(c.image_names, c.image_names.width);
    } else {
      c.images.remove(ind);
      c.image_names.remove(ind);
      list.move_to(c.images, ind);
      names.move_to(c.image_names, ind);
      offset += static_cast<long long>(count) - 1;
    }
  }
}

void endian(Command& c) {
  const char* const arg = c.argument();
  // A copy, because the text is still needed after the argument is consumed.
  const std::string type(arg);
  if (is_pixel_type_word(arg)) {
    c.print("Invert data endianness of image%s, with assumed pixel type '%s'.", c.label(), arg);
    c.consume();
  } else {
    c.print("Invert data endianness of image%s.", c.label());
  }
  c.for_each_selected([&](Image& img, unsigned int) { img.reverse_byte_order(type.c_str()); });
}

}  // namespace

Command_family serialization_commands() {
  // Static, so that the table outlives the call.
  static const Command_entry table[] = {
      {"serialize", &serialize, 0},
      {"unserialize", &unserialize, 0},
      {"endian", &endian, 0},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
