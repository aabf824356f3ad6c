// TIFF without a codec of the library's own: the writers hand each image to
// the catch-all writer (a list of several becomes numbered files), the
// readers hand the whole file to the catch-all reader and refuse frame
// ranges. The TIFF options are accepted and not used. Included only by
// instantiation units, after other_impl.h.
#pragma once

#include <string>

#include "kelm/core/files.h"
#include "kelm/io/dispatch.h"

namespace kelm_library {

namespace kelm {
namespace external {

// Does the frame range ask for the whole file: bounds 0 and ~0U in either
// order, step 0 or 1?
inline bool is_whole_range(unsigned int first_frame, unsigned int last_frame, unsigned int step_frame) {
  const unsigned int lo = first_frame < last_frame ? first_frame : last_frame;
  const unsigned int hi = first_frame < last_frame ? last_frame : first_frame;
  return lo == 0 && hi == ~0U && step_frame <= 1;
}

}  // namespace external
}  // namespace kelm

template<typename T>
const Kelm<T>& Kelm<T>::save_tiff(const char* filename, unsigned int compression_type, const float* voxel_size,
                                  const char* description, bool use_bigtiff) const {
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "save_tiff(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(nullptr, filename);
    return *this;
  }
  return save_other(filename, 100);
}

template<typename T>
const KelmList<T>& KelmList<T>::save_tiff(const char* filename, unsigned int compression_type,
                                          const float* voxel_size, const char* description,
                                          bool use_bigtiff) const {
  if (!filename)
    throw KelmArgumentException(KELM_LIST_INSTANCE "save_tiff(): Specified filename is (null).",
                                KELM_LIST_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(nullptr, filename);
  } else if (width == 1) {
    data[0].save_tiff(filename, compression_type, voxel_size, description, use_bigtiff);
  } else {
    for (unsigned int l = 0; l < width; ++l)
      data[l].save_tiff(kelm::formats::numbered_name(filename, static_cast<int>(l), 6).c_str(), compression_type,
                        voxel_size, description, use_bigtiff);
  }
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::load_tiff(const char* filename, unsigned int first_frame, unsigned int last_frame,
                            unsigned int step_frame, float* voxel_size, char** description) {
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "load_tiff(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (!kelm::external::is_whole_range(first_frame, last_frame, step_frame))
    throw KelmArgumentException(KELM_INSTANCE "load_tiff(): Unable to read sub-images from file '%s' unless libtiff "
                                              "is enabled.",
                                KELM_INSTANCE_ARGS, filename);
  return load_other(filename);
}

template<typename T>
KelmList<T>& KelmList<T>::load_tiff(const char* filename, unsigned int first_frame, unsigned int last_frame,
                                    unsigned int step_frame, float* voxel_size, char** description) {
  if (!kelm::external::is_whole_range(first_frame, last_frame, step_frame))
    throw KelmArgumentException(KELM_LIST_INSTANCE "load_tiff(): Unable to load sub-images from file '%s' unless "
                                                   "libtiff is enabled.",
                                KELM_LIST_INSTANCE_ARGS, filename ? filename : "(null)");
  Kelm<T> img;
  img.load_tiff(filename, 0, ~0U, 1, nullptr, nullptr);
  assign(1);
  img.move_to(data[0]);
  return *this;
}

}  // namespace kelm_library
