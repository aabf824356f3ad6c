// output: the selected images written to a file, the writer chosen by the
// extension (or a forced format), with the pixel type in which values are
// stored where the format takes one. Native lists (.kelm, .kelmz), named
// lists (.nxz, or a name without extension), raw values, source arrays,
// Pandore and TIFF files take a pixel type; TIFF a compression word and a
// multi-page flag, GIF a frame rate and loops, JPEG a quality, MINC2 a
// header file and videos a frame rate; 3D objects are written as OFF meshes,
// several images as one YUV video; every other format goes through the
// library's saving by name.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kelm/core/convert.h"
#include "kelm/core/files.h"
#include "kelm/io/dispatch.h"
#include "kelm/io/formats/format.h"
#include "kelm/io/nxz.h"
#include "kelm/io/output_file.h"
#include "kelm/io/temporary.h"
#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"

using namespace kelm_library;
namespace formats = kelm_library::kelm::formats;

namespace nuxa_commands {

namespace {

const char* const pixel_type_words[] = {"uchar", "unsigned char", "char",           "ushort", "unsigned short",
                                        "short", "uint",          "unsigned int",   "int",    "uint64",
                                        "unsigned int64",         "int64",          "float",  "double"};

bool is_pixel_type_word(const std::string& word) {
  for (const char* const w : pixel_type_words)
    if (word == w) return true;
  return false;
}

// Calls write with a value of the pixel type named by word (an accepted word).
template<typename F> void with_pixel_type(const std::string& word, F write) {
  if (word == "uchar" || word == "unsigned char") write(static_cast<unsigned char>(0));
  else if (word == "char") write(static_cast<char>(0));
  else if (word == "ushort" || word == "unsigned short") write(static_cast<unsigned short>(0));
  else if (word == "short") write(static_cast<short>(0));
  else if (word == "uint" || word == "unsigned int") write(static_cast<unsigned int>(0));
  else if (word == "int") write(static_cast<int>(0));
  else if (word == "uint64" || word == "unsigned int64") write(static_cast<uint64>(0));
  else if (word == "int64") write(static_cast<int64>(0));
  else if (word == "double") write(static_cast<double>(0));
  else write(static_cast<float>(0));
}

// The extension of the last path component of name, or the empty text.
std::string extension_of(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return name.substr(dot + 1);
}

std::string numbered_name(const std::string& name, unsigned int number) {
  return formats::numbered_name(name.c_str(), static_cast<int>(number), 6);
}

// The pixel type of options that are a type word alone ("%255[a-z64]%c"
// reading one field), else "float".
std::string type_alone(const char* options) {
  char word[256] = {}, end = 0;
  if (kelm::locked_sscanf(options, "%255[a-z64]%c", word, &end) == 1) return word;
  return "float";
}

// The pixel type of the source-array forms: a word alone or before a ','.
std::string type_first(const char* options) {
  char word[256] = {}, end = 0;
  const int n = kelm::locked_sscanf(options, "%255[a-z64]%c", word, &end);
  if (n == 1 || (n == 2 && end == ',')) return word;
  return *options ? std::string(options) : "float";
}

// Copies the bytes of file source to destination, through a temporary file
// beside the destination.
bool copy_file(const char* source, const char* destination) {
  std::FILE* const in = std::fopen(source, "rb");
  if (!in) return false;
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{in};
  kelm::Output_file out(nullptr, destination, "wb");
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), in)) > 0) kelm::fwrite(buffer, n, out.stream());
  out.commit();
  return true;
}

// The numbered files a writer made of a temporary name, removed on every way
// out.
struct Numbered_files {
  std::string target;
  unsigned int count = 0;
  ~Numbered_files() {
    for (unsigned int l = 0; l < count; ++l) std::remove(numbered_name(target, l).c_str());
  }
};

// The size part of a message about one image.
std::string one_image(const Images& list) {
  if (list.width != 1) return std::string();
  char text[96];
  std::snprintf(text, sizeof(text), " (1 image %dx%dx%dx%d)", static_cast<int>(list[0].width),
                static_cast<int>(list[0].height), static_cast<int>(list[0].depth), static_cast<int>(list[0].spectrum));
  return text;
}

void fail_if_empty(Command& c, const Images& list, const char* shown_name) {
  if (!list.width)
    c.error("Command 'output': File '%s', instance list (%u,%p) is empty.", shown_name, list.width,
            static_cast<const void*>(list.data));
}

// TIFF: a pixel type (a word followed by ','), then a compression word, a
// multi-page flag and a big-TIFF flag. Several images are written as
// numbered files in either page mode.
void output_tiff(Command& c, const Images& list, const std::string& target, const char* shown_ext,
                 const char* shown_name, const char* options) {
  char word[256] = {}, end = 0;
  std::string type = "float";
  const char* rest = options;
  if (kelm::locked_sscanf(options, "%255[a-z64]%c", word, &end) == 2 && end == ',') {
    type = word;
    rest = options + std::strlen(word) + 1;
  }
  char compression_word[256] = {};
  float multi_page = 0, bigtiff = 1;
  if (kelm::locked_sscanf(rest, "%255[a-z],%f,%f", compression_word, &multi_page, &bigtiff) <= 0) {
    *compression_word = 0;
    multi_page = 0;
    bigtiff = 1;
    kelm::locked_sscanf(rest, "%f,%f", &multi_page, &bigtiff);
  }
  const unsigned int compression = !strcasecmp(compression_word, "jpeg") || !strcasecmp(compression_word, "jpg") ? 2
                                   : !strcasecmp(compression_word, "lzw")                                          ? 1
                                                                                                                   : 0;
  static const char* const compression_names[] = {"no", "LZW", "JPEG"};
  const bool is_multi_page = std::round(multi_page) != 0, use_bigtiff = std::round(bigtiff) != 0;
  const unsigned int n = list.width;
  if (n == 1)
    c.print("Output image%s as %s file '%s', with pixel type '%s', %s compression and %sbigtiff support%s.",
            c.label(), shown_ext, shown_name, type.c_str(), compression_names[compression], use_bigtiff ? "" : "no ",
            one_image(list).c_str());
  else
    c.print("Output image%s as %s file '%s', with pixel type '%s', %s compression, %s-page mode and %s bigtiff "
            "support.",
            c.label(), shown_ext, shown_name, type.c_str(), compression_names[compression],
            is_multi_page ? "multi" : "single", use_bigtiff ? "" : "no ");
  fail_if_empty(c, list, shown_name);
  if (!is_pixel_type_word(type))
    c.error("Command 'output': File '%s', invalid specified pixel type '%s'.", shown_name, type.c_str());
  with_pixel_type(type, [&](auto zero) {
    typedef decltype(zero) T;
    if (n > 1 && !is_multi_page) {
      for (unsigned int l = 0; l < n; ++l)
        Kelm<T>(list[l]).save_tiff(numbered_name(target, l).c_str(), compression, nullptr, nullptr, use_bigtiff);
    } else {
      KelmList<T> converted;
      converted.assign(list, false);
      converted.save_tiff(target.c_str(), compression, nullptr, nullptr, use_bigtiff);
    }
  });
}

// GIF: a frame rate and a number of loops; several images at a rate above 0
// make an animation. Returns whether one was made.
bool output_gif(Command& c, const Images& list, const std::string& target, const char* shown_ext,
                const char* shown_name, const char* options) {
  float fps = 0, loops = 0;
  kelm::locked_sscanf(options, "%f,%f", &fps, &loops);
  const unsigned int nb_loops = kelm::cast_saturate<unsigned int>(std::round(loops));
  const bool is_animated = list.width > 1 && fps > 0;
  if (!is_animated)
    c.print("Output image%s as %s file '%s'%s.", c.label(), shown_ext, shown_name, one_image(list).c_str());
  else if (nb_loops)
    c.print("Output image%s as animated %s file '%s', with %g fps and %u loops.", c.label(), shown_ext, shown_name,
            fps, nb_loops);
  else
    c.print("Output image%s as animated %s file '%s', with %g fps.", c.label(), shown_ext, shown_name, fps);
  if (is_animated) list.save_gif_external(target.c_str(), fps, nb_loops);
  else list.save(target.c_str(), -1, 6);
  return is_animated;
}

// JPEG (a quality) and MINC2 (a header file to imitate): each image by its
// writer, numbered when there are several.
void output_each(Command& c, const Images& list, const std::string& target, const char* shown_ext,
                 const char* shown_name, const char* options, bool is_jpeg) {
  const unsigned int n = list.width;
  float quality = 100;
  if (is_jpeg) {
    char end = 0;
    if (kelm::locked_sscanf(options, "%f%c", &quality, &end) != 1 || quality != quality) quality = 100;
    quality = quality < 0 ? 0 : quality > 100 ? 100 : quality;
    c.print("Output image%s as %s file '%s', with quality %g%%%s.", c.label(), shown_ext, shown_name, quality,
            one_image(list).c_str());
    fail_if_empty(c, list, shown_name);
  } else {
    c.print("Output image%s as %s file '%s', with header get from file '%s'%s.", c.label(), shown_ext, shown_name,
            options, one_image(list).c_str());
  }
  for (unsigned int l = 0; l < n; ++l) {
    const std::string file = n == 1 ? target : numbered_name(target, l);
    if (is_jpeg) list[l].save_jpeg(nullptr, file.c_str(), static_cast<unsigned int>(std::lround(quality)));
    else list[l].save_minc2(file.c_str(), options);
  }
}

// Videos: a frame rate (0 for 25), a codec (0 or none: the container's
// own), and a third value without effect. A failed encoding is tried once
// more.
void output_video(Command& c, const Images& list, const std::string& target, const char* shown_ext,
                  const char* shown_name, const char* options) {
  float fps = 0, third = 0;
  char codec[8] = {};
  kelm::locked_sscanf(options, "%f,%7[a-zA-Z0-9],%f", &fps, codec, &third);
  fps = std::round(fps);
  if (fps == 0 || fps != fps) fps = 25;
  if (!std::strcmp(codec, "0")) *codec = 0;
  c.print("Output image%s as %s file '%s', with %g fps and %s codec.", c.label(), shown_ext, shown_name, fps,
          *codec ? codec : "(default)");
  const unsigned int rate = kelm::cast_saturate<unsigned int>(fps);
  const char* const chosen = *codec ? codec : nullptr;
  try {
    list.save_ffmpeg_external(target.c_str(), rate, chosen, 2048);
  } catch (const KelmException& e) {
    c.interpreter.warn(c.images, nullptr, false,
                       "Command 'output': Cannot encode file '%s' natively (%s). Trying fallback function.",
                       target.c_str(), e.what());
    list.save_ffmpeg_external(target.c_str(), rate, chosen, 2048);
  }
}

void output(Command& c) {
  const std::string argument(c.argument(false));
  c.consume();
  nuxa& nx = c.interpreter;

  // Forms: "ext:name,options", "name,options", or the whole argument a name.
  char forced[12] = {}, name_buffer[4096] = {}, options_buffer[256] = {};
  bool is_forced = false;
  const int n_forced = kelm::locked_sscanf(argument.c_str(), "%11[a-zA-Z]:%4095[^,],%255s", forced, name_buffer,
                                           options_buffer);
  if (n_forced >= 2 && std::strlen(forced) >= 2) {
    is_forced = true;
  } else {
    *forced = *name_buffer = *options_buffer = 0;
    if (kelm::locked_sscanf(argument.c_str(), "%4095[^,],%255s", name_buffer, options_buffer) != 2) {
      *options_buffer = 0;
      std::strncpy(name_buffer, argument.c_str(), sizeof(name_buffer) - 1);
      name_buffer[sizeof(name_buffer) - 1] = 0;
    }
  }
  nuxa::decode_escape_codes(name_buffer);
  nuxa::decode_escape_codes(options_buffer);
  std::string filename(name_buffer);
  const char* const options = options_buffer;
  const bool is_stdout = filename == "-" || !filename.compare(0, 2, "-.");

  // A forced format on a file writes to a private temporary file of that
  // extension, copied to the given name at the end.
  std::unique_ptr<kelm::Temporary_file> temporary;
  if (is_forced) {
    if (is_stdout)
      filename = std::string("-.") + forced;
    else
      temporary.reset(new kelm::Temporary_file((std::string(".") + forced).c_str()));
  }
  const std::string target = temporary ? std::string(temporary->name()) : filename;
  const std::string ext = formats::lower_case(extension_of(target).c_str());
  const char* const shown_ext = ext.c_str();

  const std::string shown_name_text(c.shown(filename.c_str()));
  const char* const shown_name = shown_name_text.c_str();
  const bool is_kelm = ext == "kelm" || ext == "kelmz";
  const bool is_nxz = ext == "nxz" || ext.empty();
  const bool is_raw = ext == "raw";
  const bool is_source = ext == "cpp" || ext == "c" || ext == "hpp" || ext == "h" || ext == "pan";
  const bool is_object3d = ext == "off", is_yuv = ext == "yuv";
  // Every format the library cannot write.
  const formats::Format* row = formats::find_writer(ext.c_str());
  if (!is_kelm && !is_nxz && !is_raw && !is_source && !is_object3d && !is_yuv) {
    const formats::Format& writer = row && !(row->flags & formats::object3d) ? *row : formats::catch_all_format();
    if (writer.flags & formats::write_later)
      c.error("Command 'output': File '%s', format '%s' is not available.", shown_name, shown_ext);
  }

  c.check_selection();
  const unsigned int n = c.selected_count();
  Images list(n);
  Texts names(n);
  for (unsigned int l = 0; l < n; ++l) {
    const Image& img = c.selected(l);
    list[l].assign(img.data, img.width, img.height, img.depth, img.spectrum, true);
    names[l] = c.image_names[c.selection[l]];
  }
  const char* const label = c.label();
  // The numbered files written under the temporary name, for the final copy
  // (removed with it).
  Numbered_files numbered;
  Numbered_files* const temporaries = temporary ? &numbered : nullptr;
  numbered.target = target;
  unsigned int written_count = 0;
  bool is_written_numbered = n > 1 && !(row && (row->flags & formats::writes_lists)) && !is_kelm && !is_nxz;

  // Every format but the lists, 3D objects and YUV video warns of the empty
  // images it writes.
  if (!is_kelm && !is_nxz && !is_object3d && !is_yuv && c.are_messages_on()) {
    Selection empties(1, n, 1, 1);
    unsigned int count = 0;
    for (unsigned int l = 0; l < n; ++l)
      if (list[l].is_empty()) empties[count++] = c.selection[l];
    if (count) {
      empties.height = count;
      Text empty_label;
      nx.format_selection(empties, c.image_names, 1, empty_label);
      nx.warn(c.images, nullptr, false, "Command 'output': Image%s %s empty.", empty_label.data,
              count == 1 ? "is" : "are");
    }
  }

  if (is_object3d) {
    // Each image a Kelm3d buffer, every one checked before any is written.
    const std::string shown_target_text(c.shown(target.c_str()));
    const char* const shown_target = shown_target_text.c_str();
    if (*options)
      c.error("Command 'output': File '%s', format does not take any output options (options '%s' specified).",
              shown_target, options);
    c.print("Output 3d object%s as %s file '%s'.", label, shown_ext, shown_target);
    for (unsigned int l = 0; l < n; ++l) {
      char reason[1024] = {};
      if (!list[l].is_valid_Kelm3d(true, reason))
        c.error("Command 'output': 3d object file '%s', invalid 3d object [%u] in selected image%s (%s).",
                shown_target, c.selection[l], label, reason);
    }
    for (unsigned int l = 0; l < n; ++l) {
      KelmList<unsigned int> primitives;
      KelmList<float> colors, opacities;
      const Image vertices = list[l].get_Kelm3dtoobject3d(primitives, colors, opacities, true);
      if (n > 1) written_count = l + 1;
      if (temporaries) temporaries->count = written_count;
      vertices.save_off(primitives, colors, nullptr, (n == 1 ? target : numbered_name(target, l)).c_str());
    }
  } else if (is_yuv) {
    // One video of all the images, the chroma subsampling from the options.
    float chroma = 444;
    if (*options) kelm::locked_sscanf(options, "%f", &chroma);
    chroma = std::round(chroma);
    if (chroma != 420 && chroma != 422 && chroma != 444)
      c.error("Command 'output': YUV file '%s', specified chroma subsampling '%g' is invalid.", shown_name,
              static_cast<double>(chroma));
    const unsigned int code = static_cast<unsigned int>(chroma);
    c.print("Output image%s as YUV-%u:%u:%u file '%s'.", label, code / 100, code / 10 % 10, code % 10, shown_name);
    list.save_yuv(nullptr, target.c_str(), code, true);
  } else if (is_raw || is_source) {
    const std::string type = is_raw ? type_alone(options) : type_first(options);
    if (n == 1)
      c.print("Output image%s as %s file '%s', with pixel type '%s' (1 image %dx%dx%dx%d).", label, shown_ext,
              shown_name, type.c_str(), static_cast<int>(list[0].width), static_cast<int>(list[0].height),
              static_cast<int>(list[0].depth), static_cast<int>(list[0].spectrum));
    else
      c.print("Output image%s as %s file '%s', with pixel type '%s'.", label, shown_ext, shown_name, type.c_str());
    if (!n)
      c.error("Command 'output': File '%s', instance list (%u,%p) is empty.", shown_name, list.width,
              static_cast<const void*>(list.data));
    if (!is_pixel_type_word(type))
      c.error("Command 'output': File '%s', invalid specified pixel type '%s'.", shown_name, type.c_str());
    with_pixel_type(type, [&](auto zero) {
      typedef decltype(zero) T;
      for (unsigned int l = 0; l < n; ++l) {
        const Kelm<T> converted(list[l]);
        const std::string file = n == 1 ? target : numbered_name(target, l);
        if (n > 1) written_count = l + 1;
        if (temporaries) temporaries->count = written_count;
        if (is_raw) converted.save_raw(nullptr, file.c_str());
        else converted.save(file.c_str(), -1, 6);
      }
    });
  } else if (is_kelm || is_nxz) {
    const std::string type = type_alone(options);
    c.print("Output image%s as %s file '%s', with pixel type '%s'.", label, shown_ext, shown_name, type.c_str());
    if (!is_pixel_type_word(type))
      c.error("Command 'output': File '%s', invalid specified pixel type '%s'.", shown_name, type.c_str());
    if (is_kelm) {
      with_pixel_type(type, [&](auto zero) {
        typedef decltype(zero) T;
        KelmList<T> converted;
        converted.assign(list, false);
        converted.save(target.c_str(), -1, 6);
      });
    } else {
      // Every name keeps its terminating zero, so that a reader splits
      // exactly one name per image.
      for (unsigned int l = 0; l < n; ++l) {
        Text& text = names[l];
        if (!text.size() || text[text.size() - 1]) {
          Text fixed(static_cast<unsigned int>(text.size()) + 1, 1, 1, 1);
          for (unsigned int k = 0; k < text.size(); ++k) fixed[k] = text[k];
          fixed[text.size()] = 0;
          fixed.move_to(text);
        }
      }
      with_pixel_type(type, [&](auto zero) {
        typedef decltype(zero) T;
        KelmList<T> converted;
        converted.assign(list, false);
        kelm::save_nxz<T>(target.c_str(), converted, names);
      });
    }
  } else if (ext == "tif" || ext == "tiff") {
    if (is_written_numbered) written_count = n;
    if (temporaries) temporaries->count = written_count;
    output_tiff(c, list, target, shown_ext, shown_name, options);
  } else if (ext == "gif") {
    if (is_written_numbered) written_count = n;
    if (temporaries) temporaries->count = written_count;
    if (output_gif(c, list, target, shown_ext, shown_name, options)) is_written_numbered = false;  // one file
  } else if (ext == "jpg" || ext == "jpeg" || ext == "mnc") {
    if (is_written_numbered) written_count = n;
    if (temporaries) temporaries->count = written_count;
    output_each(c, list, target, shown_ext, shown_name, options, ext != "mnc");
  } else if (row == &formats::video_format()) {
    output_video(c, list, target, shown_ext, shown_name, options);
  } else {
    if (n == 1)
      c.print("Output image%s as %s file '%s' (1 image %dx%dx%dx%d).", label, shown_ext, shown_name,
              static_cast<int>(list[0].width), static_cast<int>(list[0].height), static_cast<int>(list[0].depth),
              static_cast<int>(list[0].spectrum));
    else
      c.print("Output image%s as %s file '%s'.", label, shown_ext, shown_name);
    if (*options)
      c.error("Command 'output': File '%s', format '%s' does not take any output options (options '%s' specified).",
              shown_name, shown_ext, options);
    if (is_written_numbered) written_count = n;
    if (temporaries) temporaries->count = written_count;
    if (n == 1) list[0].save(target.c_str(), -1, 6);
    else list.save(target.c_str(), -1, 6);
  }

  // Final copy of the temporary file(s) to the given name(s).
  if (temporary) {
    if (is_written_numbered) {
      for (unsigned int l = 0; l < written_count; ++l)
        if (!copy_file(numbered_name(target, l).c_str(), numbered_name(filename, l).c_str())) break;
    } else {
      copy_file(target.c_str(), filename.c_str());
    }
    temporary->remove();
  }
  if (is_stdout) std::fflush(stdout);
}

}  // namespace

Command_family output_commands() {
  static const Command_entry table[] = {{"output", &output, no_image_change}};
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
