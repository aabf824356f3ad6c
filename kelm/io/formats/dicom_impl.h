// DICOM through medcon, by way of an Analyze pair in a private folder: the
// saver writes the pair and has medcon convert it, the loader has medcon
// convert the file into a pair and reads it. The pair is written and read by
// the Analyze row of the format table. medcon writes no colour DICOM: the
// channels of an image are frames after the slices (channel after channel),
// and the study description says how many channels they are, so that our
// own file reads back with its channels. A failure of medcon on a file
// (its status, a crash, or the warning of values it did not take from the
// file) is the error, with medcon's own reason. Colour files come as an
// Analyze pair of RGB24, read as NIfTI-1 lays RGB24 out; MONOCHROME1
// frames, which medcon inverts about their own range, are inverted back to
// their stored values (pydicom's); colour of more than 8 bits, which
// medcon brings to 8, is refused. medcon allocates for the sizes that the
// header says: a file whose plain samples are fewer than those sizes, or
// whose compressed ones the library could not load, is refused before
// medcon runs.
// Included only by instantiation units.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "kelm/core/files.h"
#include "kelm/core/memory.h"
#include "kelm/io/external.h"
#include "kelm/io/formats/dicom_header.h"
#include "kelm/io/formats/format.h"
#include "kelm/io/formats/format_detail.h"
#include "kelm/io/tool_paths.h"

namespace kelm_library {

namespace kelm {
namespace external {

// The file medcon made of the name it was given: that name, or the same with
// "m000-" before its last path component; empty when neither was written.
inline std::string medcon_output(const std::string& folder, const char* name) {
  const std::string given = folder + "/" + name, prefixed = folder + "/m000-" + name;
  if (has_output(given.c_str())) return given;
  if (has_output(prefixed.c_str())) return prefixed;
  return std::string();
}

// The description of an Analyze header (80 bytes at offset 148), which
// medcon writes as the DICOM study description and back: "Kelm: 3 channels"
// for the frames of a picture of 3 channels.
const long description_at = 148;
const std::size_t description_size = 80;

inline void write_channels(const char* header, unsigned int channels) {
  char text[description_size] = {};
  std::snprintf(text, sizeof(text), "Kelm: %u channels", channels);
  std::FILE* const f = std::fopen(header, "r+b");
  if (!f) kelm::raise_open_failure(header, "r+b", errno);
  const bool is_written =
      !std::fseek(f, description_at, SEEK_SET) && std::fwrite(text, 1, sizeof(text), f) == sizeof(text);
  if (std::fclose(f) || !is_written) throw KelmIOException("kelm::fwrite(): Failed to write file '%s'.", header);
}

// The channels that the description of the header says, or 0.
inline unsigned int read_channels(const char* header) {
  char text[description_size + 1] = {};
  std::FILE* const f = std::fopen(header, "rb");
  if (!f) return 0;
  const bool is_read =
      !std::fseek(f, description_at, SEEK_SET) && std::fread(text, 1, description_size, f) == description_size;
  std::fclose(f);
  unsigned int channels = 0;
  char end = 0;
  if (!is_read || std::sscanf(text, "Kelm: %u channel%c", &channels, &end) != 2 || end != 's') return 0;
  return channels;
}

// One line of medcon's messages without the time and process that it puts
// before them ("Dec 28 10:56:11 log[31051]: error: ...", "(process:31051):
// (X)MedCon-WARNING **: 10:56:11.242: Reading: ..."), nor the word "error:"
// or "warning:".
inline std::string medcon_line(std::string line) {
  const std::size_t log = line.find(" log[");
  const std::size_t log_end = log == std::string::npos ? log : line.find("]: ", log);
  if (log_end != std::string::npos) line.erase(0, log_end + 3);
  const std::size_t glib = line.find("-WARNING **: ");
  if (line.compare(0, 9, "(process:") == 0 && glib != std::string::npos) {
    line.erase(0, glib + 13);
    // The time, "10:56:11.242: ".
    const std::size_t stamp = line.find(": ");
    if (stamp != std::string::npos && stamp < 16 && line.find_first_not_of("0123456789:.") == stamp + 1)
      line.erase(0, stamp + 2);
  }
  for (const char* word : {"error: ", "warning: "})
    if (line.compare(0, std::strlen(word), word) == 0) line.erase(0, std::strlen(word));
  return line;
}

// What medcon said on its standard error: the first error (else the last
// line) as the reason of a failure, and whether it warned of values
// that it did not take from the file: a sample size it cannot convert (it
// writes zeros), pixel data shorter or longer than the sizes say (it fills
// the frames with other bytes).
struct Medcon_report {
  std::string reason;
  bool is_lossy = false;
};

inline Medcon_report medcon_report(const std::string& errors) {
  Medcon_report r;
  std::string first_error;
  for (std::size_t at = 0; at < errors.size();) {
    std::size_t end = errors.find('\n', at);
    if (end == std::string::npos) end = errors.size();
    const std::string raw = last_line(errors.substr(at, end - at));
    at = end + 1;
    if (raw.empty()) continue;
    const std::string line = medcon_line(raw);
    if (line.empty()) continue;
    if (first_error.empty() && raw.find("error: ") != std::string::npos) first_error = line;
    if (line.find("Large BitsAllocated") != std::string::npos ||
        line.find("Incorrect PixelData length") != std::string::npos) {
      r.is_lossy = true;
      if (first_error.empty()) first_error = line;
    }
    r.reason = line;
  }
  if (!first_error.empty()) r.reason = first_error;
  return r;
}

// medcon writes colour frames as an Analyze pair of datatype 128 (RGB24),
// the bytes of each voxel's red, green and blue together, as NIfTI-1 lays
// them out: the pair is marked NIfTI-1 ("ni1" at offset 344; its other
// fields are those of Analyze) so that the Analyze row reads its three
// channels.
inline void mark_colour_pair(const char* header) {
  std::FILE* const f = std::fopen(header, "r+b");
  if (!f) return;
  unsigned char code[2] = {}, magic[4] = {};
  const bool is_colour = !std::fseek(f, 70, SEEK_SET) && std::fread(code, 1, 2, f) == 2 &&
                         (code[0] | code[1] << 8) == 128 && !std::fseek(f, 344, SEEK_SET) &&
                         std::fread(magic, 1, 4, f) == 4 && !magic[0];
  if (is_colour && !std::fseek(f, 344, SEEK_SET)) std::fwrite("ni1", 1, 4, f);
  std::fclose(f);
}

// medcon inverts each frame of a MONOCHROME1 file about its own range (v
// becomes min + max - v): the same inversion gives the stored values back,
// as each frame keeps its range.
inline void invert_frames(Kelm<float>& img) {
  const uint64 plane = static_cast<uint64>(img.width) * img.height;
  for (uint64 at = 0; plane && at < img.size(); at += plane) {
    float* const p = img.data + at;
    float lo, hi;
    formats::detail::value_range(p, plane, lo, hi);
    for (uint64 i = 0; i < plane; ++i) p[i] = lo + hi - p[i];
  }
}

// Why medcon is not run on a file: more plain samples than its pixel data
// holds, sizes beyond the library's limit, or compressed frames that the
// library could not load; empty when none of these holds. Sizes that the
// header does not give are medcon's to judge.
inline std::string size_refusal(const formats::dicom_detail::Header& h, const char* filename) {
  const unsigned __int128 bytes = formats::dicom_detail::pixel_bytes(h);
  if (!bytes) return std::string();
  const std::string name = std::string("'") + filename + "'", columns = std::to_string(h.columns),
                    rows = std::to_string(h.rows), frames = std::to_string(h.frames),
                    samples = std::to_string(h.samples);
  if (!h.is_compressed && bytes > h.data_bytes)
    return "File " + name + " holds less data than its header announces: " + columns + " x " + rows + " pixels x " +
           frames + " frames x " + samples + " samples x " + std::to_string(h.bits_allocated ? h.bits_allocated : 1) +
           " bits take " + formats::detail::decimal(bytes) + " bytes, its pixel data " + std::to_string(h.data_bytes) +
           ".";
  uint64 values = 0;
  if (!formats::detail::checked_values(h.columns, h.rows, h.frames, h.samples, values))
    return "Image dimensions (" + columns + "," + rows + "," + frames + "," + samples + ") in file " + name +
           " exceed the size limit.";
  if (!h.is_compressed || fits_in_memory(values * sizeof(float))) return std::string();
  // One text at a time from strbuffersize's buffer.
  const std::string need = strbuffersize(values * sizeof(float)), available = strbuffersize(memory_limit());
  return "Failed to load file " + name + ": its " + frames + " frames of " + columns + "x" + rows + " pixels of " +
         samples + " samples need " + need + ", more than the memory available (" + available + ").";
}

}  // namespace external
}  // namespace kelm

template<typename T>
const Kelm<T>& Kelm<T>::save_medcon_external(const char* filename) const {
  namespace x = kelm::external;
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "save_medcon_external(): Specified filename is (null).",
                                KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(nullptr, filename);
    return *this;
  }
  const kelm::formats::Image_writer<T> write_pair = kelm::formats::for_type<T>(kelm::formats::analyze_format().write);
  if (!write_pair)
    throw KelmIOException(KELM_INSTANCE "save_medcon_external(): File '%s', format 'hdr' is not available.",
                          KELM_INSTANCE_ARGS, filename);
  const kelm::Temporary_folder folder;
  const std::string pair = std::string(folder.name()) + "/pair.hdr";
  write_pair(*this, pair.c_str());
  if (spectrum > 1) x::write_channels(pair.c_str(), spectrum);
  kelm::Command command(kelm::medcon_path());
  // -n: negative values are kept (medcon makes them 0 otherwise); -qc:
  // values rescaled into medcon's integers with the slope and intercept
  // written beside them, so that fractions survive.
  command.add("-w").add("-n").add("-qc").add("-c").add("dicom");
  command.add("-o").add_file((std::string(folder.name()) + "/scan.dcm").c_str());
  command.add("-f").add_file(pair.c_str());
  std::string reason;
  const bool has_run = command.run(nullptr, &reason) == 0;
  const std::string output = x::medcon_output(folder.name(), "scan.dcm");
  if (!has_run || output.empty() || !x::has_format_of(output.c_str(), filename) ||
      !x::publish_result(output.c_str(), filename))
    throw KelmIOException(KELM_INSTANCE "save_medcon_external(): Failed to save file '%s'%s", KELM_INSTANCE_ARGS,
                          filename,
                          x::program_failure(command, "medcon", "medcon",
                                             has_run ? "" : x::with_name(reason, folder.name() + std::string("/"), ""))
                              .c_str());
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::load_medcon_external(const char* filename) {
  namespace x = kelm::external;
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "load_medcon_external(): Specified filename is (null).",
                                KELM_INSTANCE_ARGS);
  x::check_readable(filename);
  const kelm::formats::dicom_detail::Header dicom = kelm::formats::dicom_detail::read_header(filename);
  if (dicom.samples > 1 && dicom.bits_allocated > 8)
    throw KelmIOException(KELM_INSTANCE "load_medcon_external(): Failed to load file '%s': colour of %u bits per "
                                        "sample, which external command 'medcon' brings to 8 bits.",
                          KELM_INSTANCE_ARGS, filename, dicom.bits_allocated);
  const std::string refusal = x::size_refusal(dicom, filename);
  if (!refusal.empty())
    throw KelmIOException(KELM_INSTANCE "load_medcon_external(): %s", KELM_INSTANCE_ARGS, refusal.c_str());
  const kelm::formats::Image_reader read_pair = kelm::formats::analyze_format().read;
  if (!read_pair)
    throw KelmIOException(KELM_INSTANCE "load_medcon_external(): File '%s', format 'hdr' is not available.",
                          KELM_INSTANCE_ARGS, filename);
  const kelm::Temporary_folder folder;
  kelm::Command command(kelm::medcon_path());
  // -qc: the pair holds the real values, the file's Rescale Slope and
  // Intercept applied.
  command.add("-w").add("-n").add("-qc").add("-c").add("anlz");
  command.add("-o").add_file((std::string(folder.name()) + "/pair.hdr").c_str());
  command.add("-f").add_file(filename);
  kelm::Program_report run;
  const int status = command.run_keeping_errors(nullptr, run);
  const std::string header = x::medcon_output(folder.name(), "pair.hdr");
  if (status != 0 || header.empty() || x::medcon_report(run.errors).is_lossy) {
    // A crash says so, after what medcon said before it.
    const std::string reason = run.reason([](const std::string& errors) { return x::medcon_report(errors).reason; });
    throw KelmIOException(KELM_INSTANCE "load_medcon_external(): Failed to load file '%s'%s", KELM_INSTANCE_ARGS,
                          filename,
                          x::program_failure(command, "medcon", "medcon",
                                             x::with_name(reason, folder.name() + std::string("/"), ""))
                              .c_str());
  }
  x::mark_colour_pair(header.c_str());
  Kelm<float> res;
  try {
    read_pair(res, header.c_str());
  } catch (const KelmException& e) {
    // Named after the user's file, not the private pair.
    const std::string data = header.substr(0, header.size() - 4) + ".img";
    throw KelmIOException("%s", x::with_name(x::with_name(e.what(), header, filename), data, filename).c_str());
  }
  if (dicom.photometric == "MONOCHROME1") x::invert_frames(res);
  // Our own file of several channels: its frames made channels again.
  const unsigned int channels = x::read_channels(header.c_str());
  if (channels > 1 && res.spectrum == 1 && res.depth % channels == 0)
    Kelm<float>(res.data, res.width, res.height, res.depth / channels, channels, false).move_to(res);
  res.move_to(*this);
  return *this;
}

}  // namespace kelm_library
