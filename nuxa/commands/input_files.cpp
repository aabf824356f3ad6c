// The file form of `input`: a file name (or URL), optionally after a forced
// format ("png:photo") and before reading options, read the way the form of
// the format table's row of its extension says: native lists (whole, or
// images and boxes of them), named lists (.nxz), raw values of given sizes
// and type, the frames of videos and TIFF files, OFF meshes as 3D objects,
// frames of raw YUV video of a given size, files of custom commands
// (.nuxa), and every other format through the library's loading by name.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits.h>
#include <memory>
#include <string>

#include "kelm/core/convert.h"
#include "kelm/core/files.h"
#include "kelm/core/mutex.h"
#include "kelm/io/dispatch.h"
#include "kelm/io/download.h"
#include "kelm/io/formats/format.h"
#include "kelm/io/ftype.h"
#include "kelm/io/nxz.h"
#include "kelm/io/temporary.h"
#include "nuxa/commands/arguments.h"
#include "nuxa/commands/command_files.h"
#include "nuxa/commands/input.h"

using namespace kelm_library;
namespace formats = kelm_library::kelm::formats;

namespace nuxa_commands {

namespace {

std::string lower_extension(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return formats::lower_case(name.c_str() + dot + 1);
}

Text text_of(const std::string& s) { return Text(s.c_str(), static_cast<unsigned int>(s.size()) + 1, 1, 1, 1, false); }

// Names the images read after the file: the first with the name as written,
// every further one marked as a copy.
void name_after_file(const std::string& display, Images& images, Images& new_images, Texts& new_names) {
  const Text name = text_of(display);
  for (unsigned int l = 0; l < images.width; ++l) new_names.insert(l ? name.get_mark_copy() : name);
  images.move_to(new_images, new_images.width);
}

// Reads images 'first' to 'last' of a native list file, each cut to a box
// given by the options (-1: the whole axis).
void input_partial(Command& c, const std::string& local, const std::string& shown, const char* options,
                   const char* at, Images& images) {
  float v[10];
  for (float& x : v) x = -1;
  char end = 0;
  int n = 0;
  static const char* const forms[] = {"%f,%f%c", "%f,%f,%f,%f%c", "%f,%f,%f,%f,%f,%f%c", "%f,%f,%f,%f,%f,%f,%f,%f%c",
                                      "%f,%f,%f,%f,%f,%f,%f,%f,%f,%f%c"};
  static const int counts[] = {2, 4, 6, 8, 10};
  int count = 0;
  for (unsigned int k = 0; k < 5 && !count; ++k) {
    n = kelm::locked_sscanf(options, forms[k], v, v + 1, v + 2, v + 3, v + 4, v + 5, v + 6, v + 7, v + 8, v + 9, &end);
    if (n == counts[k]) count = counts[k];
  }
  // Sizes of k = 2, 4, 6, 8 or 10 values: images, then the first and the
  // last corner of the box over count / 2 - 1 axes.
  bool is_valid = count > 0;
  for (int k = 0; k < count; ++k)
    if (!(v[k] == -1 || v[k] >= 0)) is_valid = false;
  if (!is_valid) c.error("Command 'input': .kelm file '%s', invalid file options '%s'.", shown.c_str(), options);
  const int axes = count / 2 - 1;
  int lo[5] = {-1, -1, -1, -1, -1}, hi[5] = {-1, -1, -1, -1, -1};  // image, x, y, z, c
  lo[0] = static_cast<int>(std::lround(v[0]));
  hi[0] = static_cast<int>(std::lround(v[1]));
  for (int a = 0; a < axes; ++a) {
    lo[1 + a] = static_cast<int>(std::lround(v[2 + a]));
    hi[1 + a] = static_cast<int>(std::lround(v[2 + axes + a]));
  }
  int last_axis = 0;
  for (int a = 1; a <= 4; ++a)
    if (lo[a] != -1 || hi[a] != -1) last_axis = a;
  const char* const file = shown.c_str();
  switch (last_axis) {
    case 0: c.print("Input crop [%d] -> [%d] of file '%s' at position%s", lo[0], hi[0], file, at); break;
    case 1:
      c.print("Input crop [%d](%d) -> [%d](%d) of file '%s' at position%s", lo[0], lo[1], hi[0], hi[1], file, at);
      break;
    case 2:
      c.print("Input crop [%d](%d,%d) -> [%d](%d,%d) of file '%s' at position%s", lo[0], lo[1], lo[2], hi[0], hi[1],
              hi[2], file, at);
      break;
    case 3:
      c.print("Input crop [%d](%d,%d,%d) -> [%d](%d,%d,%d) of file '%s' at position%s", lo[0], lo[1], lo[2], lo[3],
              hi[0], hi[1], hi[2], hi[3], file, at);
      break;
    default:
      c.print("Input crop [%d](%d,%d,%d,%d) -> [%d](%d,%d,%d,%d) of file '%s' at position%s", lo[0], lo[1], lo[2],
              lo[3], lo[4], hi[0], hi[1], hi[2], hi[3], hi[4], file, at);
  }
  // The axes not given run from 0 to their end; -1 is the end itself.
  unsigned int first[5], last[5];
  for (int a = 0; a <= 4; ++a) {
    const bool is_given = a == 0 || a <= axes;
    first[a] = !is_given ? 0U : lo[a] == -1 ? ~0U : static_cast<unsigned int>(lo[a]);
    last[a] = !is_given || hi[a] == -1 ? ~0U : static_cast<unsigned int>(hi[a]);
  }
  images.load_kelm(nullptr, local.c_str(), first[0], last[0], first[1], first[2], first[3], first[4], last[1],
                   last[2], last[3], last[4]);
}

// Calls read with a zero of the raw file's pixel type (a word known here).
template<typename F> bool with_raw_type(const std::string& word, F read) {
  const std::string w = formats::lower_case(word.c_str());
  if (w == "uchar" || w == "unsigned char") read(static_cast<unsigned char>(0));
  else if (w == "char") read(static_cast<char>(0));
  else if (w == "ushort" || w == "unsigned short") read(static_cast<unsigned short>(0));
  else if (w == "short") read(static_cast<short>(0));
  else if (w == "uint" || w == "unsigned int") read(0U);
  else if (w == "int") read(0);
  else if (w == "uint64" || w == "unsigned int64") read(static_cast<uint64>(0));
  else if (w == "int64") read(static_cast<int64>(0));
  else if (w == "float") read(0.0f);
  else if (w == "double") read(0.0);
  else return false;
  return true;
}

// Raw values: sizes, a byte offset and a pixel type from the options.
void input_raw(Command& c, const std::string& local, const std::string& shown, const char* options, const char* at,
               Images& images) {
  float v[4] = {0, 1, 1, 1};
  unsigned long offset = 0;
  char type[256] = "float", end = 0;
  bool is_read = !*options;
  // Without a type: 1 to 4 sizes, then an offset.
  static const char* const plain[] = {"%f%c", "%f,%f%c", "%f,%f,%f%c", "%f,%f,%f,%f%c"};
  for (int k = 0; k < 4 && !is_read; ++k)
    is_read = kelm::locked_sscanf(options, plain[k], v, v + 1, v + 2, v + 3, &end) == k + 1;
  if (!is_read) is_read = kelm::locked_sscanf(options, "%f,%f,%f,%f,%lu%c", v, v + 1, v + 2, v + 3, &offset, &end) == 5;
  // A type first, alone or before the same forms.
  static const char* const typed[] = {"%255[a-z64],%f%c", "%255[a-z64],%f,%f%c", "%255[a-z64],%f,%f,%f%c",
                                      "%255[a-z64],%f,%f,%f,%f%c"};
  if (!is_read) is_read = kelm::locked_sscanf(options, "%255[a-z64]%c", type, &end) == 1;
  for (int k = 0; k < 4 && !is_read; ++k)
    is_read = kelm::locked_sscanf(options, typed[k], type, v, v + 1, v + 2, v + 3, &end) == k + 2;
  if (!is_read)
    is_read = kelm::locked_sscanf(options, "%255[a-z64],%f,%f,%f,%f,%lu%c", type, v, v + 1, v + 2, v + 3, &offset,
                                  &end) == 6;
  if (!is_read) c.error("Command 'input': raw file '%s', invalid file options '%s'.", shown.c_str(), options);
  for (float& x : v) x = std::round(x);
  if (!(v[0] >= 0) || !(v[1] > 0) || !(v[2] > 0) || !(v[3] > 0) || !(v[0] < 4294967296.0f) ||
      !(v[1] < 4294967296.0f) || !(v[2] < 4294967296.0f) || !(v[3] < 4294967296.0f))
    c.error("Command 'input': raw file '%s', invalid specified dimensions %gx%gx%gx%g.", shown.c_str(), v[0], v[1],
            v[2], v[3]);
  if (offset)
    c.print("Input raw file '%s' (offset: %lu) with type '%s' at position%s", shown.c_str(), offset, type, at);
  else
    c.print("Input raw file '%s' with type '%s' at position%s", shown.c_str(), type, at);
  const unsigned int w = static_cast<unsigned int>(v[0]), h = static_cast<unsigned int>(v[1]),
                     d = static_cast<unsigned int>(v[2]), s = static_cast<unsigned int>(v[3]);
  const bool is_known = with_raw_type(type, [&](auto zero) {
    typedef decltype(zero) T;
    Kelm<T> raw;
    if (w) {
      raw.load_raw(nullptr, local.c_str(), w, h, d, s, false, false, offset);
    } else {
      // The whole file after the offset, as one column.
      struct stat st;
      const uint64 bytes = !stat(local.c_str(), &st) && static_cast<uint64>(st.st_size) > offset
                               ? static_cast<uint64>(st.st_size) - offset
                               : 0;
      const uint64 count = bytes / sizeof(T);
      if (count > 0xFFFFFFFFULL)
        c.error("Command 'input': raw file '%s', invalid specified dimensions %gx%gx%gx%g.", shown.c_str(), v[0],
                v[1], v[2], v[3]);
      if (count) raw.load_raw(nullptr, local.c_str(), 1, static_cast<unsigned int>(count), 1, 1, false, false, offset);
    }
    images.assign(1);
    Image(raw).move_to(images[0]);
  });
  if (!is_known) c.error("Command 'input': raw file '%s', invalid specified pixel type '%s'.\n", shown.c_str(), type);
}

// Video frames: a first and a last frame (-1: the last) and a step, or one
// frame. Only the whole video is read.
void input_video(Command& c, const std::string& local, const std::string& shown, const char* options, const char* at,
                 Images& images) {
  float first = 0, last = -1, step = 1;
  char end = 0;
  int count = 0;  // values given
  if (*options) {
    if (kelm::locked_sscanf(options, "%f,%f,%f%c", &first, &last, &step, &end) == 3) {
      count = 3;
    } else {
      first = 0, last = -1, step = 1;
      if (kelm::locked_sscanf(options, "%f,%f%c", &first, &last, &end) == 2) count = 2;
      else if (kelm::locked_sscanf(options, "%f%c", &first, &end) == 1 && first >= 0) count = 1;
    }
    const bool is_valid = count == 1 || (count >= 2 && first >= 0 && (last >= first || last == -1) && step >= 0);
    if (!is_valid)
      c.error("Command 'input': video file '%s', invalid file options '%s'.", shown.c_str(), options);
    step = std::round(step);
  }
  const unsigned int first_frame = kelm::cast_saturate<unsigned int>(first);
  const unsigned int last_frame = last == -1 ? ~0U : kelm::cast_saturate<unsigned int>(last);
  if (!count)
    c.print("Input all frames of file '%s' at position%s", shown.c_str(), at);
  else if (count == 1)
    c.print("Input frame %u of file '%s' at position%s", first_frame, shown.c_str(), at);
  else if (last == -1)
    c.print("Input frames %u...(last):%g of file '%s' at position%s", first_frame, step, shown.c_str(), at);
  else
    c.print("Input frames %u...%u:%g of file '%s' at position%s", first_frame, last_frame, step, shown.c_str(), at);
  if (count == 1) images.load_video(local.c_str(), first_frame, first_frame, 1);
  else if (!count || (first == 0 && last == -1 && step <= 1)) images.load_ffmpeg_external(local.c_str());
  else images.load_video(local.c_str(), first_frame, last_frame, kelm::cast_saturate<unsigned int>(step));
}

// TIFF frames: a first and a last frame and a step, or one frame; the
// reader takes only the whole file.
void input_tiff(Command& c, const std::string& local, const std::string& shown, const char* options, const char* at,
                Images& images) {
  float v[3] = {0, 0, 1};
  const int count = *options ? kelm::locked_sscanf(options, "%f,%f,%f", v, v + 1, v + 2) : 0;
  if (count <= 0 && *options)
    c.error("Command 'input': TIFF file '%s', invalid file options '%s'.", shown.c_str(), options);
  for (float& x : v) x = std::round(x);
  unsigned int first = 0, last = ~0U, step = 1;
  if (count <= 0) {
    c.print("Input all frames of TIFF file '%s' at position%s", shown.c_str(), at);
  } else if (count == 1) {
    c.print("Input frames %g of TIFF file '%s' at position%s", v[0], shown.c_str(), at);
    first = last = kelm::cast_saturate<unsigned int>(v[0]);
  } else {
    c.print("Input frames %g...%g:%g of TIFF file '%s' at position%s", v[0], v[1], v[2], shown.c_str(), at);
    first = kelm::cast_saturate<unsigned int>(v[0]);
    last = kelm::cast_saturate<unsigned int>(v[1]);
    step = kelm::cast_saturate<unsigned int>(v[2]);
  }
  images.load_tiff(local.c_str(), first, last, step);
}

// An OFF mesh: one Kelm3d buffer, its primitives fully opaque.
void input_object3d(Command& c, const std::string& local, const std::string& shown, const char* options,
                    const char* at, Images& images) {
  c.print("Input 3d object '%s' at position%s", shown.c_str(), at);
  if (*options)
    c.error("Command 'input': File '%s', format does not take any input options (options '%s' specified).",
            shown.c_str(), options);
  KelmList<unsigned int> primitives;
  KelmList<float> colors;
  Image object;
  object.load_off(primitives, colors, nullptr, local.c_str());
  const Image opacities(1, primitives.width, 1, 1, 1.0f);
  object.object3dtoKelm3d(primitives, colors, opacities, false);
  images.assign(1);
  object.move_to(images[0]);
}

// Frames of a raw YUV video: the frame size, the chroma subsampling and the
// frames (one, a range by a step, or all) from the options.
void input_yuv(Command& c, const std::string& local, const std::string& shown, const char* options, const char* at,
               Images& images) {
  float v[6] = {0, 1, 444, 0, 0, 1};
  const int n = *options ? kelm::locked_sscanf(options, "%f,%f,%f,%f,%f,%f", v, v + 1, v + 2, v + 3, v + 4, v + 5)
                         : 0;
  for (float& x : v) x = std::round(x);
  // Frame numbers are counted from 0, in 32 bits.
  bool is_valid = n >= 1;
  for (int k = 3; k < 6; ++k)
    if (!(v[k] >= 0 && v[k] < 4294967296.0f)) is_valid = false;
  if (!is_valid)
    c.error("Command 'input': YUV file '%s', invalid or missing file options '%s'.", shown.c_str(), options);
  if (!(v[0] > 0 && v[0] < 4294967296.0f) || !(v[1] > 0 && v[1] < 4294967296.0f))
    c.error("Command 'input': YUV file '%s', specified dimensions (%g,%g) are invalid.", shown.c_str(),
            static_cast<double>(v[0]), static_cast<double>(v[1]));
  if (v[2] != 420 && v[2] != 422 && v[2] != 444)
    c.error("Command 'input': YUV file '%s', specified chroma subsampling '%g' is invalid.", shown.c_str(),
            static_cast<double>(v[2]));
  const unsigned int chroma = static_cast<unsigned int>(v[2]), h = chroma / 100, t = chroma / 10 % 10,
                     u = chroma % 10;
  unsigned int first = 0, last = ~0U, step = 1;
  if (n >= 5) {
    c.print("Input frames %g...%g:%g of YUV-%u:%u:%u file '%s' at position%s", static_cast<double>(v[3]),
            static_cast<double>(v[4]), static_cast<double>(v[5]), h, t, u, shown.c_str(), at);
    first = static_cast<unsigned int>(v[3]), last = static_cast<unsigned int>(v[4]),
    step = static_cast<unsigned int>(v[5]);
  } else if (n == 4) {
    c.print("Input frames %g of YUV-%u:%u:%u file '%s' at position%s", static_cast<double>(v[3]), h, t, u,
            shown.c_str(), at);
    first = last = static_cast<unsigned int>(v[3]);
  } else {
    c.print("Input all frames of YUV-%u:%u:%u file '%s' at position%s", h, t, u, shown.c_str(), at);
  }
  images.load_yuv(nullptr, local.c_str(), static_cast<unsigned int>(v[0]), static_cast<unsigned int>(v[1]), chroma,
                  first, last, step, true);
}

// A file of custom-command definitions: its commands join the command store.
void input_commands(Command& c, const std::string& local, const std::string& shown, const char* options,
                    bool is_network) {
  nuxa& nx = c.interpreter;
  const bool with_debug_info = *options != '0';
  c.print("Input custom command file '%s'%s", shown.c_str(), with_debug_info ? "" : " without debug info");
  unsigned int count_new = 0, count_replaced = 0;
  bool is_ok = false;
  std::FILE* const file = kelm::fopen(local.c_str(), "rb");
  try {
    const Quiet_import quiet(nx);
    nx.import_commands(file, with_debug_info ? local.c_str() : nullptr, &count_new, &count_replaced);
    is_ok = true;
  } catch (KelmException&) {
  } catch (nuxa_exception&) {
  }
  try {
    kelm::fclose(file);
  } catch (const KelmException&) {
  }
  if (!is_ok) {
    if (is_network)
      c.error("Command 'input': Unable to load custom command file '%s' from network.", shown.c_str());
    c.error("Command 'input': File '%s' is not recognized as a custom command file.", shown.c_str());
  }
  print_import_counts(c, count_new, count_replaced);
}

// A private copy or link of a file under a name of the forced extension,
// removed with the object.
class Forced_name {
 public:
  Forced_name(const std::string& file, const char* extension) : temporary_((std::string(".") + extension).c_str()) {
    const std::string name = temporary_.name();
    char real[PATH_MAX];
    // The folder is the process's own (mode 0700): the name cannot be taken
    // meanwhile.
    if (realpath(file.c_str(), real) && !::unlink(name.c_str()) && !symlink(real, name.c_str())) return;
    Kelm<unsigned char> bytes;
    bytes.load_raw(nullptr, file.c_str(), 0);
    bytes.save_raw(nullptr, name.c_str());
  }
  const char* name() const { return temporary_.name(); }

 private:
  kelm::Temporary_file temporary_;
};

// A named list: the images and their names.
void input_named(Command& c, const std::string& local, const std::string& shown, const char* at, Images& images,
                 Texts& names) {
  c.print("Input file '%s' at position%s", shown.c_str(), at);
  const kelm::Nxz_status status = kelm::load_nxz(local.c_str(), images, names);
  if (status == kelm::nxz_count_mismatch)
    c.error("Command 'input': File '%s' is not in .nxz format (numbers of images and names do not match).",
            shown.c_str());
  if (status != kelm::nxz_ok)
    c.error("Command 'input': File '%s' is not in .nxz format (magic number not found).", shown.c_str());
}

// Every other file, by the library's loading by name; a list whose last
// image holds names is a named list. A reason that names the private link
// of a forced format names the user's file instead.
void input_plain(Command& c, const std::string& local, const std::string& display, const std::string& shown,
                 const char* options, const char* at, bool is_linked, Images& images, Texts& names) {
  c.print("Input file '%s' at position%s", shown.c_str(), at);
  if (*options)
    c.error("Command 'input': File '%s', format does not take any input options (options '%s' specified).",
            shown.c_str(), options);
  try {
    images.load(local.c_str());
  } catch (const KelmIOException& e) {
    if (!is_linked) throw;
    std::string reason = e.what();
    for (std::size_t at_name = reason.find(local); at_name != std::string::npos;
         at_name = reason.find(local, at_name + display.size()))
      reason.replace(at_name, local.size(), display);
    throw KelmIOException("%s", reason.c_str());
  }
  Images named;
  if (kelm::split_nxz(images, named, names) == kelm::nxz_count_mismatch)
    c.error("Command 'input': File '%s' is not in .nxz format (numbers of images and names do not match).",
            shown.c_str());
  if (names.width) named.move_to(images);
}

}  // namespace

void input_files(Command& c, const char* argument, Images& new_images, Texts& new_names,
                 const char* position_label) {
  // The argument: "ext:name,options", "name,options", or a name.
  char forced[12] = {}, name_buffer[4096] = {}, options_buffer[256] = {};
  const int n_forced =
      kelm::locked_sscanf(argument, "%11[a-zA-Z]:%4095[^,],%255s", forced, name_buffer, options_buffer);
  const std::string forced_word = formats::lower_case(forced);
  const bool is_forced =
      n_forced >= 2 && std::strlen(forced) >= 2 && forced_word != "http" && forced_word != "https";
  if (!is_forced) {
    *forced = *name_buffer = *options_buffer = 0;
    if (kelm::locked_sscanf(argument, "%4095[^,],%255s", name_buffer, options_buffer) != 2) {
      *options_buffer = 0;
      std::strncpy(name_buffer, argument, sizeof(name_buffer) - 1);
    }
  }
  nuxa::decode_escape_codes(name_buffer);
  nuxa::decode_escape_codes(options_buffer);
  const std::string display(name_buffer);
  const char* const options = options_buffer;
  const std::string shown(c.shown(display.c_str()));
  const char* const at = position_label;
  const bool is_network = formats::is_url(display.c_str());

  // The local file: the name, a downloaded copy, or a link of the forced
  // extension, the last two removed when the command ends.
  std::string local = display;
  std::unique_ptr<formats::Downloaded_file> download;
  if (is_network) {
    try {
      // Custom commands are code: they come over HTTPS only.
      kelm::Download_options https_only;
      https_only.is_https_only = true;
      const bool is_code = formats::find_input(lower_extension(display).c_str()).input_form == formats::input_commands;
      download.reset(is_code ? new formats::Downloaded_file(display.c_str(), &https_only)
                             : new formats::Downloaded_file(display.c_str()));
    } catch (const KelmException&) {
      c.print("Input file '%s' at position%s", shown.c_str(), at);
      c.error("Unreachable network file '%s'.", shown.c_str());
    }
    local = download->name();
  } else if (!formats::is_standard_stream(local.c_str()) && !kelm::is_readable(local.c_str())) {
    // An item that is nothing else gets the "unknown" report of the item
    // loop, which looks for a library error; an explicit input, and an item
    // that has the form of a value, the report of the input.
    if (c.is_implicit_input && !is_value_text(display.c_str()))
      throw KelmIOException("kelm::fopen(): Failed to open file '%s' with mode 'rb'.", local.c_str());
    // The report names the argument as written, options included.
    std::string whole(argument);
    if (!whole.empty()) nuxa::decode_escape_codes(&whole[0]);
    c.error("Unknown filename '%s'.", c.shown(whole.c_str()));
  }
  std::unique_ptr<Forced_name> forced_name;
  if (is_forced) {
    if (formats::is_standard_stream(local.c_str())) {
      local = std::string("-.") + forced;
    } else {
      forced_name.reset(new Forced_name(local, forced));
      local = forced_name->name();
    }
  }
  const bool is_stdin = formats::is_standard_stream(local.c_str());
  const std::string ext = is_stdin ? formats::lower_case(local.c_str() + std::min<std::size_t>(local.size(), 2))
                                   : lower_extension(local);

  // An empty file gives one empty image; a file without an extension may be
  // a 3D object by its content.
  bool is_object3d_content = false;
  if (!is_stdin) {
    if (std::FILE* const probe = std::fopen(local.c_str(), "rb")) {
      const bool is_empty = std::fseek(probe, 0, SEEK_END) == 0 && std::ftell(probe) == 0;
      if (!is_empty && ext.empty()) {
        const formats::Format* const detected = formats::find_named(kelm::ftype(probe, nullptr));
        is_object3d_content = detected && (detected->flags & formats::object3d);
      }
      std::fclose(probe);
      if (is_empty) {
        new_images.insert(Image());
        new_names.insert(text_of(display));
        return;
      }
    }
  }

  Images images;
  Texts names;
  // The reader of the row's form, or of a 3D object by content.
  const formats::Format& row = formats::find_input(ext.c_str());
  const formats::Input_form form = is_object3d_content ? formats::input_object3d : row.input_form;
  if (form != formats::input_object3d && (row.flags & formats::read_later))
    c.error("Command 'input': File '%s', format '%s' is not available.", shown.c_str(), ext.c_str());
  switch (form) {
    case formats::input_object3d: input_object3d(c, local, shown, options, at, images); break;
    case formats::input_native_box:
      if (*options) {
        input_partial(c, local, shown, options, at, images);
        break;
      }
      // fall through
    case formats::input_native:
      c.print("Input file '%s' at position%s", shown.c_str(), at);
      images.load_kelm(nullptr, local.c_str());
      break;
    case formats::input_named: input_named(c, local, shown, at, images, names); break;
    case formats::input_video: input_video(c, local, shown, options, at, images); break;
    case formats::input_raw: input_raw(c, local, shown, options, at, images); break;
    case formats::input_tiff: input_tiff(c, local, shown, options, at, images); break;
    case formats::input_yuv: input_yuv(c, local, shown, options, at, images); break;
    case formats::input_commands: input_commands(c, local, shown, options, is_network); return;
    case formats::input_plain: input_plain(c, local, display, shown, options, at, forced_name != nullptr, images, names);
  }
  if (names.width) {
    images.move_to(new_images, new_images.width);
    names.move_to(new_names, new_names.width);
  } else {
    name_after_file(display, images, new_images, new_names);
  }
}

}  // namespace nuxa_commands
