// Member definitions of KelmList<T>: the record array and its capacity rule,
// sizing, insertion, removal, whole-list copies, moves and conversions.
// Included only by instantiation units.
#pragma once

#include <cstring>
#include <new>

#include "kelm/core/image_convert_impl.h"
#include "kelm/core/list.h"

namespace kelm_library {

namespace kelm {
namespace list_detail {

// The greater of 16 and the smallest power of two not below n; 0 when that
// does not fit in 32 bits.
inline unsigned int capacity_of(unsigned int n) {
  uint64 c = 16;
  while (c < n) c <<= 1;
  // The loop runs in 64 bits because a 32-bit c would wrap to 0 past 2^31 and never end. For n =
  // 17 c stops at 32; for n = 0x80000001 it reaches 2^32 and 0 is returned, which new_records then
  // refuses.
  return c > 0x80000000ULL ? 0 : static_cast<unsigned int>(c);
}

// A record whose content now lies elsewhere: cleared without freeing.
template<typename T> inline void forget(Kelm<T>& rec) {
  rec.width = rec.height = rec.depth = rec.spectrum = 0;
  rec.is_shared = false;
  rec.data = nullptr;
}

// Bitwise moves of whole records: each image keeps its very buffer.
template<typename T> inline void move_records(Kelm<T>* dst, const Kelm<T>* src, uint64 n) {
  // memmove, because open_record and remove shift records within one array and the ranges overlap.
  // Afterwards two records can name the same buffer, so the caller must overwrite or forget the
  // source records before any of them is destroyed or assigned.
  if (n) std::memmove(static_cast<void*>(dst), static_cast<const void*>(src), n * sizeof(Kelm<T>));
}
template<typename T> inline void forget_records(Kelm<T>* p, uint64 n) {
  for (uint64 i = 0; i < n; ++i) forget(p[i]);
}

}  // namespace list_detail
}  // namespace kelm

namespace kelm {
namespace list_detail {
// An array of cap empty records; a failure is reported for the list.
template<typename T> Kelm<T>* new_records(const KelmList<T>& list, const char* operation, uint64 cap) {
  // Two cases fail here without trying to allocate: the 0 that capacity_of returns for an
  // oversized count, and the 2^32 that open_record gets by doubling 2^31. A null result of the
  // nothrow new falls through to the same exception.
  if (cap && cap <= 0x80000000ULL) {
    Kelm<T>* const records = new (std::nothrow) Kelm<T>[static_cast<std::size_t>(cap)];
    if (records) return records;
  }
  throw KelmInstanceException("[instance(%u,%u,%p)] KelmList<%s>::%s(): Failed to allocate memory (%s) for %lu images.",
                              list.width, list.allocated_width, static_cast<const void*>(list.data),
                              KelmList<T>::pixel_type(), operation,
                              kelm::strbuffersize(cap > SIZE_MAX / sizeof(Kelm<T>) ? SIZE_MAX
                                                                                   : cap * sizeof(Kelm<T>)),
                              static_cast<unsigned long>(cap));
}
}  // namespace list_detail
}  // namespace kelm

//--- Construction and destruction ------------------------------------------------

template<typename T>
KelmList<T>::KelmList(unsigned int n) : width(0), allocated_width(0), data(nullptr) {
  // The members are set to null and zero first because assign(n) reads allocated_width and deletes
  // data.
  assign(n);
}

template<typename T>
KelmList<T>::KelmList(const KelmList<T>& list) : width(0), allocated_width(0), data(nullptr) {
  // Passing false asks for copies of the pixel values, even where an item of the source list is
  // itself shared.
  assign(list, false);
}

template<typename T>
KelmList<T>::KelmList(const Kelm<T>& img1, const Kelm<T>& img2) : width(0), allocated_width(0), data(nullptr) {
  assign(2);
  data[0].assign(img1.data, img1.width, img1.height, img1.depth, img1.spectrum);
  data[1].assign(img2.data, img2.width, img2.height, img2.depth, img2.spectrum);
}

template<typename T> template<typename t1, typename t2>
KelmList<T>::KelmList(const Kelm<t1>& img1, const Kelm<t2>& img2) : width(0), allocated_width(0), data(nullptr) {
  assign(2);
  data[0].assign(img1.data, img1.width, img1.height, img1.depth, img1.spectrum, false);
  data[1].assign(img2.data, img2.width, img2.height, img2.depth, img2.spectrum, false);
}

template<typename T>
KelmList<T>::~KelmList() {
  // Destroys all allocated_width records, including spare ones past width that may still hold an
  // image after a shrinking assign(n).
  delete[] data;
}

//--- Sizing and copies ---------------------------------------------------------------

template<typename T>
KelmList<T>& KelmList<T>::assign() {
  delete[] data;
  width = allocated_width = 0;
  data = nullptr;
  return *this;
}

// Sets the item count but promises nothing about item contents. The array is kept while n lies
// between a quarter of the capacity and the whole of it, and the kept records retain their old
// images; otherwise all images go and the new records are empty. With 16 records allocated,
// assign(4) keeps the array, while assign(3) replaces it with a fresh one of 16.
template<typename T>
KelmList<T>& KelmList<T>::assign(unsigned int n) {
  if (!n) return assign();
  if (allocated_width < n || static_cast<uint64>(allocated_width) > 4ULL * n) {
    const unsigned int cap = kelm::list_detail::capacity_of(n);
    // Allocated before the old array is deleted, so that a failure leaves the list as it was.
    Kelm<T>* const records = kelm::list_detail::new_records(*this, "assign", cap);
    delete[] data;
    data = records;
    allocated_width = cap;
  }
  width = n;
  return *this;
}

template<typename T>
KelmList<T>& KelmList<T>::assign(const KelmList<T>& list, bool is_shared) {
  if (&list == this) return *this;
  // The items are gathered in a temporary list first: the source may hold views of this list's
  // buffers, which must stay alive until they are read, and an exception in the loop leaves this
  // list untouched.
  KelmList<T> tmp(list.width);
  for (unsigned int l = 0; l < list.width; ++l) {
    const Kelm<T>& img = list.data[l];
    tmp.data[l].assign(img.data, img.width, img.height, img.depth, img.spectrum, is_shared);
  }
  tmp.move_to(*this);
  return *this;
}

template<typename T> template<typename t>
KelmList<T>& KelmList<T>::assign(const KelmList<t>& list, bool is_shared) {
  // Pixels of another type cannot be viewed in place, so the flag has no effect and the values are
  // converted into new buffers.
  kelm::ignore_value(is_shared);
  assign(list.width);
  for (unsigned int l = 0; l < list.width; ++l) {
    const Kelm<t>& img = list.data[l];
    data[l].assign(img.data, img.width, img.height, img.depth, img.spectrum, false);
  }
  return *this;
}

//--- Insertion and removal ----------------------------------------------------------

template<typename T> template<typename t>
unsigned int KelmList<T>::insertion_position(const Kelm<t>& img, unsigned int pos) const {
  // A position equal to width is valid and appends, as end_position does. The callers run this
  // check before they open a record, so a refused request changes nothing.
  if (pos != end_position && pos > width)
    throw KelmArgumentException(KELM_LIST_INSTANCE "insert(): Invalid insertion request of specified image "
                                                   "(%u,%u,%u,%u,%p) at position %u.",
                                KELM_LIST_INSTANCE_ARGS, img.width, img.height, img.depth, img.spectrum,
                                static_cast<const void*>(img.data), pos);
  return pos == end_position ? width : pos;
}

// Opens an empty record at npos, which must not exceed width, and returns it for the caller to
// fill. Records may change address here, so references to items taken earlier no longer point to
// the same image.
template<typename T>
Kelm<T>& KelmList<T>::open_record(unsigned int npos, Kelm<T>& displaced) {
  using namespace kelm::list_detail;
  if (width == allocated_width) {
    // Full (or no array): double it. Every old record is an item, moved bit
    // for bit; the old array then holds nothing.
    const uint64 cap = allocated_width ? 2ULL * allocated_width : 16;
    Kelm<T>* const records = new_records(*this, "insert", cap);
    if (data) {
      move_records(records, data, npos);
      // The tail lands one place further, leaving the gap at npos. Inserting at 3 into a full list
      // of 16 moves records 0 to 2 unchanged and 3 to 15 into 4 to 16 of a 32-record array.
      move_records(records + npos + 1, data + npos, width - npos);
      forget_records(data, width);
      delete[] data;
    }
    data = records;
    allocated_width = static_cast<unsigned int>(cap);
  } else {
    // Room left: the spare record at the end is reused. An image that a
    // shrinking assign(n) left there goes to 'displaced', which the caller
    // releases once the insertion is done (it may be the very image being
    // inserted).
    data[width].swap(displaced);
    // With width 5 and npos 2, records 2 to 4 move to 3 to 5. Record 2 then still carries the bits
    // of record 3, so it is forgotten rather than assigned, which could release a buffer now in
    // use. With npos equal to width nothing moves.
    move_records(data + npos + 1, data + npos, width - npos);
    forget(data[npos]);
  }
  ++width;
  return data[npos];
}

template<typename T>
KelmList<T>& KelmList<T>::insert(const Kelm<T>& img, unsigned int pos, bool is_shared) {
  const unsigned int npos = insertion_position(img, pos);
  // The image as it is at the call: records may move below, buffers do not.
  const unsigned int w = img.width, h = img.height, d = img.depth, s = img.spectrum;
  T* const values = img.data;
  Kelm<T> displaced;
  Kelm<T>& rec = open_record(npos, displaced);
  // A shared record borrows the buffer, whose owner must outlive it. An image without data has
  // nothing to borrow and takes the copying branch.
  if (is_shared && values) {
    rec.width = w; rec.height = h; rec.depth = d; rec.spectrum = s;
    rec.is_shared = true;
    rec.data = values;
  } else {
    rec.assign(values, w, h, d, s);
  }
  return *this;
}

template<typename T> template<typename t>
KelmList<T>& KelmList<T>::insert(const Kelm<t>& img, unsigned int pos, bool is_shared) {
  const unsigned int npos = insertion_position(img, pos);
  // Refused before open_record, so the list is unchanged when this throws. The image has another
  // pixel type and cannot be an item of this list, which is why its fields can still be read after
  // the records have moved.
  if (is_shared)
    throw KelmArgumentException(KELM_LIST_INSTANCE "insert(): Invalid insertion request of specified shared image "
                                                   "Kelm<%s>(%u,%u,%u,%u,%p) at position %u (pixel types are "
                                                   "different).",
                                KELM_LIST_INSTANCE_ARGS, Kelm<t>::pixel_type(), img.width, img.height, img.depth,
                                img.spectrum, static_cast<const void*>(img.data), npos);
  Kelm<T> displaced;
  Kelm<T>& rec = open_record(npos, displaced);
  rec.assign(img.data, img.width, img.height, img.depth, img.spectrum, false);
  return *this;
}

template<typename T>
KelmList<T>& KelmList<T>::insert(const KelmList<T>& list, unsigned int pos, bool is_shared) {
  // end_position is resolved once, because width grows with each insertion below; npos + l then
  // keeps the source order. The range check is left to the single-image insert, so an empty source
  // list accepts any position.
  const unsigned int npos = pos == end_position ? width : pos;
  if (&list == this) {
    if (!width) return *this;
    // Views of the items' own buffers: inserted shared, the new items borrow
    // the originals' buffers; inserted as copies, each value is copied once.
    KelmList<T> tmp(width);
    for (unsigned int l = 0; l < width; ++l) {
      const Kelm<T>& img = data[l];
      tmp.data[l].assign(img.data, img.width, img.height, img.depth, img.spectrum, true);
    }
    // The temporary list is a different object, so this call goes straight to the loop, whose
    // bound stays fixed while this list grows.
    return insert(tmp, npos, is_shared);
  }
  for (unsigned int l = 0; l < list.width; ++l) insert(list.data[l], npos + l, is_shared);
  return *this;
}

template<typename T>
KelmList<T>& KelmList<T>::remove(unsigned int pos1, unsigned int pos2) {
  using namespace kelm::list_detail;
  // The two positions may come in either order, and both ends are removed. Testing only the
  // greater one against width also rejects every request on an empty list.
  const unsigned int a = pos1 < pos2 ? pos1 : pos2, b = pos1 < pos2 ? pos2 : pos1;
  if (b >= width)
    throw KelmArgumentException(KELM_LIST_INSTANCE "remove(): Invalid remove request at positions %u->%u.",
                                KELM_LIST_INSTANCE_ARGS, a, b);
  // The removed images are released here, before the moves below overwrite their records bit for
  // bit.
  for (unsigned int l = a; l <= b; ++l) data[l].assign();
  const unsigned int count = b - a + 1, old_width = width;
  width -= count;
  if (!width) return assign();
  // The array is kept while more than a quarter of it is in use: of 64 records, 17 items keep it
  // and 16 shrink it. Arrays of 16 or fewer are never shrunk, only freed once the list is empty.
  if (allocated_width <= 16 || width > allocated_width / 4) {
    move_records(data + a, data + b + 1, old_width - b - 1);
    // The last count records are stale duplicates of moved items or already empty. Removing 0 to 1
    // of five items moves 2 to 4 down to 0 to 2, and records 3 and 4 must be forgotten so that no
    // buffer has two owners.
    forget_records(data + width, count);
    return *this;
  }
  // The quarter holds all remaining items, and it is halved further only while they fill less than
  // half of it. From 256 records with 10 items left, c goes from 64 to 32 to 16. From 32 records
  // it is 8, below the usual minimum of 16.
  unsigned int c = allocated_width / 4;
  while (c > 16 && width < c / 2) c /= 2;
  Kelm<T>* const records = new_records(*this, "remove", c);
  move_records(records, data, a);
  move_records(records + a, data + b + 1, old_width - b - 1);
  // The items now live in the new array, so delete[] must not find their buffers here.
  forget_records(data, old_width);
  delete[] data;
  data = records;
  allocated_width = c;
  return *this;
}

//--- Moves and static lists ----------------------------------------------------------

namespace kelm {
namespace list_detail {
// A shared item does not own its buffer and so cannot give it away. One such item makes the moves
// below copy every item instead of handing buffers over.
template<typename T> inline bool has_shared_item(const KelmList<T>& list) {
  for (unsigned int l = 0; l < list.width; ++l)
    if (list.data[l].is_shared) return true;
  return false;
}
}  // namespace list_detail
}  // namespace kelm

// Replaces the content of the target and leaves this list empty; a move onto itself changes
// nothing.
template<typename T>
KelmList<T>& KelmList<T>::move_to(KelmList<T>& list) {
  if (&list == this) return list;
  list.assign(width);
  if (kelm::list_detail::has_shared_item(*this)) {
    for (unsigned int l = 0; l < width; ++l) {
      const Kelm<T>& img = data[l];
      list.data[l].assign(img.data, img.width, img.height, img.depth, img.spectrum);
    }
  } else {
    for (unsigned int l = 0; l < width; ++l) data[l].move_to(list.data[l]);
  }
  assign();
  return list;
}

// Same steps as the move between lists of one type, with the values converted to the target's
// pixel type. No self test is needed, as the two lists have different types.
template<typename T> template<typename t>
KelmList<t>& KelmList<T>::move_to(KelmList<t>& list) {
  list.assign(width);
  if (kelm::list_detail::has_shared_item(*this)) {
    for (unsigned int l = 0; l < width; ++l) {
      const Kelm<T>& img = data[l];
      list.data[l].assign(img.data, img.width, img.height, img.depth, img.spectrum, false);
    }
  } else {
    for (unsigned int l = 0; l < width; ++l) data[l].move_to(list.data[l]);
  }
  assign();
  return list;
}

// Inserts the items into the target at pos and empties this list. A position past the end is
// clamped to append, whereas insert throws for it.
template<typename T>
KelmList<T>& KelmList<T>::move_to(KelmList<T>& list, unsigned int pos) {
  if (&list == this || !data || !width) return list;
  const unsigned int npos = pos <= list.width ? pos : list.width;
  const Kelm<T> none;
  // Empty placeholders are inserted first and filled afterwards. Two items moved to position 1 of
  // a three-item list open records 1 and 2, and the old items 1 and 2 end at 3 and 4. The target's
  // array may be replaced meanwhile, so its records are addressed only after this loop.
  for (unsigned int l = 0; l < width; ++l) list.insert(none, npos + l, false);
  if (kelm::list_detail::has_shared_item(*this)) {
    for (unsigned int l = 0; l < width; ++l) {
      const Kelm<T>& img = data[l];
      list.data[npos + l].assign(img.data, img.width, img.height, img.depth, img.spectrum);
    }
  } else {
    for (unsigned int l = 0; l < width; ++l) data[l].move_to(list.data[npos + l]);
  }
  assign();
  return list;
}

template<typename T>
KelmList<T>& KelmList<T>::empty() {
  // One list per pixel type is shared by all callers. It is emptied at each call, which discards
  // whatever an earlier caller put into it.
  static KelmList<T> list;
  return list.assign();
}

template<typename T>
const KelmList<T>& KelmList<T>::const_empty() {
  static const KelmList<T> list;
  return list;
}

}  // namespace kelm_library
