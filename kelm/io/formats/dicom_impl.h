// DICOM through medcon, by way of an Analyze pair in a private folder: the
// saver writes the pair and has medcon convert it, the loader has medcon
// convert the file into a pair and reads it. The pair is written and read by
// the Analyze row of the format table. Included only by instantiation units.
#pragma once

#include <string>

#include "kelm/core/files.h"
#include "kelm/io/external.h"
#include "kelm/io/formats/format.h"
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
                          filename, x::program_failure(command, "medcon", "medcon", has_run ? "" : reason).c_str());
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::load_medcon_external(const char* filename) {
  namespace x = kelm::external;
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "load_medcon_external(): Specified filename is (null).",
                                KELM_INSTANCE_ARGS);
  x::check_readable(filename);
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
  std::string reason;
  const bool has_run = command.run(nullptr, &reason) == 0;
  const std::string header = x::medcon_output(folder.name(), "pair.hdr");
  if (!has_run || header.empty())
    throw KelmIOException(KELM_INSTANCE "load_medcon_external(): Failed to load file '%s'%s", KELM_INSTANCE_ARGS,
                          filename, x::program_failure(command, "medcon", "medcon", has_run ? "" : reason).c_str());
  Kelm<float> res;
  read_pair(res, header.c_str());
  res.move_to(*this);
  return *this;
}

}  // namespace kelm_library
