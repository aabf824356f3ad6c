// The records of `parallel` and the members of their containers
// (Kelm<_nuxa_parallel<float>> and KelmList<_nuxa_parallel<float>>) that the
// interpreter uses, instantiated member by member.
#include "nuxa/parallel.h"

#include <utility>

#include "kelm/core/image_impl.h"
#include "kelm/core/list_impl.h"

using namespace kelm_library;

// Builds, tears down, exchanges and resizes the records of `parallel`, each owning its interpreter
// through a pointer. Resizing an image of records allocates a fresh buffer when needed, then
// move-assigns the kept records into it; that assignment is a swap, so ownership changes hands
// without any interpreter being copied or relocated. The instantiations at the end emit the
// container members that work with such records.
_nuxa_parallel<float>::_nuxa_parallel()
    : image_names(nullptr), parent_image_names(nullptr), records(nullptr), images(nullptr), parent_images(nullptr),
      scope_sizes(128, 1, 1, 1, 0U), run_selection(nullptr), is_started(false),
      interpreter(new nuxa(nullptr, nullptr, false)) {}

_nuxa_parallel<float>::~_nuxa_parallel() {
  interpreter.reset();
  error_message.assign();
  error_command.assign();
  scope_sizes.assign();
  command_line.assign();
}

// Swaps every field, so nothing is freed or allocated here and the source ends up holding the
// target's former contents, which its own destructor releases later.
_nuxa_parallel<float>& _nuxa_parallel<float>::operator=(_nuxa_parallel<float>&& record) noexcept {
  if (&record == this) return *this;
  std::swap(image_names, record.image_names);
  std::swap(parent_image_names, record.parent_image_names);
  std::swap(command_line.width, record.command_line.width);
  std::swap(command_line.allocated_width, record.command_line.allocated_width);
  std::swap(command_line.data, record.command_line.data);
  std::swap(records, record.records);
  std::swap(images, record.images);
  std::swap(parent_images, record.parent_images);
  scope_sizes.swap(record.scope_sizes);
  std::swap(run_selection, record.run_selection);
  std::swap(is_started, record.is_started);
  error_command.swap(record.error_command);
  error_message.swap(record.error_message);
  interpreter.swap(record.interpreter);
  return *this;
}

namespace kelm_library {

typedef _nuxa_parallel<float> Record;

template<>
Kelm<Record>& Kelm<Record>::assign(unsigned int size_x, unsigned int size_y, unsigned int size_z,
                                   unsigned int size_c) {
  uint64 n = 0;
  if (kelm::image_detail::assign_without_new_buffer(*this, size_x, size_y, size_z, size_c, n)) return *this;
  // A new buffer: the records kept are moved into it.
  Record* const old = data;
  const uint64 old_count = size();
  const unsigned int w = width, h = height, d = depth, s = spectrum;
  // Detaches the old buffer so that the allocation cannot touch it; the dimensions saved above let
  // the failure path reattach it consistently, and assign() then releases the records before the
  // exception goes on.
  data = nullptr;
  try {
    allocate("assign", size_x, size_y, size_z, size_c);
  } catch (...) {
    // The request is reported for this image; its records go with it.
    width = w; height = h; depth = d; spectrum = s;
    data = old;
    assign();
    throw;
  }
  const uint64 kept = old_count < n ? old_count : n;
  // Growing from 2 records to 3 gives kept = 2: slots 0 and 1 trade their default records for the
  // old ones, slot 2 keeps its own, and the defaults now in the old buffer go with it. Shrinking
  // from 3 to 2 leaves the third record there instead.
  for (uint64 i = 0; i < kept; ++i) data[i] = std::move(old[i]);
  kelm::image_detail::release_buffer(old, old_count);
  width = size_x; height = size_y; depth = size_z; spectrum = size_c;
  return *this;
}

template<>
Kelm<Record>& Kelm<Record>::assign(const Record* values, unsigned int size_x, unsigned int size_y,
                                   unsigned int size_z, unsigned int size_c) {
  uint64 n = 0;
  const bool fits = kelm::checked_size(size_x, size_y, size_z, size_c, n);
  // An overflowing size is not taken for an empty request: it goes on to the checks below.
  if (!values || (fits && !n)) return assign();
  if (values == data) return assign(size_x, size_y, size_z, size_c);
  throw KelmArgumentException(KELM_INSTANCE "assign(): Invalid copy request of records (%u,%u,%u,%u,%p): records "
                                            "are not copied.",
                              KELM_INSTANCE_ARGS, size_x, size_y, size_z, size_c, static_cast<const void*>(values));
}

template Kelm<Record>::Kelm(unsigned int, unsigned int, unsigned int, unsigned int);
template Kelm<Record>::~Kelm();
template Kelm<Record>& Kelm<Record>::assign();
template KelmList<Record>::~KelmList();
template KelmList<Record>& KelmList<Record>::assign();
template KelmList<Record>& KelmList<Record>::remove(unsigned int, unsigned int);

namespace {
// Emitted through their addresses: an explicit instantiation of these two
// would be ambiguous with their converting member templates.
struct Emitted_members {
  Kelm<Record>& (Kelm<Record>::*move_to)(Kelm<Record>&);
  KelmList<Record>& (KelmList<Record>::*insert)(const Kelm<Record>&, unsigned int, bool);
};
// Taking the addresses instantiates both functions, and the attribute keeps this otherwise
// unreferenced constant.
__attribute__((used)) const Emitted_members emitted_members = {&Kelm<Record>::move_to, &KelmList<Record>::insert};
}  // namespace

}  // namespace kelm_library
