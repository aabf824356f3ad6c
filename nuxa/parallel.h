// The record of one command line of `parallel`: the lists it works on (the
// caller's), its items, its variable scope, the error that ended it, and
// the interpreter of its own that runs it.
//
// Records live in images of the image library (Kelm<_nuxa_parallel<float>>,
// one record per value) held in a KelmList. A record owns an interpreter,
// so records are never copied: the members of these two containers that
// `parallel` uses are instantiated for records in parallel_records.cpp,
// where those that would copy values bit for bit are replaced.
#pragma once

#include <memory>

#include "nuxa/nuxa.h"

template<typename T> struct _nuxa_parallel;

template<>
struct _nuxa_parallel<float> {
  kelm_library::KelmList<char>* image_names;
  kelm_library::KelmList<char>* parent_image_names;
  kelm_library::KelmList<char> command_line;
  kelm_library::KelmList<_nuxa_parallel<float>>* records;
  kelm_library::KelmList<float>* images;
  kelm_library::KelmList<float>* parent_images;
  kelm_library::Kelm<unsigned int> scope_sizes;
  const kelm_library::Kelm<unsigned int>* run_selection;
  bool is_started;
  kelm_library::Kelm<char> error_command;
  kelm_library::Kelm<char> error_message;
  // Held by unique ownership, so that a record can move without moving the
  // interpreter (whose address its run registers).
  std::unique_ptr<nuxa> interpreter;

  // Null pointers, empty lists and texts, 128 scope sizes, and an
  // interpreter without commands of its own: `parallel` lends it the
  // caller's command store for the time of its run.
  _nuxa_parallel();
  // The interpreter first, then the texts, the scope sizes and the items.
  ~_nuxa_parallel();
  _nuxa_parallel(const _nuxa_parallel&) = delete;
  _nuxa_parallel& operator=(const _nuxa_parallel&) = delete;
  // Exchanges the contents of two records.
  _nuxa_parallel& operator=(_nuxa_parallel&& record) noexcept;
};

// Members of the record containers that differ from the library's: records
// are kept or default-constructed, never copied bit for bit.
namespace kelm_library {
// Other sizes: the first records stay (moved into the new buffer), surplus
// ones are destroyed, new ones default-constructed.
template<>
Kelm<_nuxa_parallel<float>>& Kelm<_nuxa_parallel<float>>::assign(unsigned int size_x, unsigned int size_y,
                                                                 unsigned int size_z, unsigned int size_c);
// From the image's own buffer (or none): as assign(sizes). A buffer of
// other records is refused: they cannot be copied.
template<>
Kelm<_nuxa_parallel<float>>& Kelm<_nuxa_parallel<float>>::assign(const _nuxa_parallel<float>* values,
                                                                 unsigned int size_x, unsigned int size_y,
                                                                 unsigned int size_z, unsigned int size_c);
}  // namespace kelm_library
