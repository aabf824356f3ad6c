// The image list KelmList<T>: an array of image records with a power-of-two
// capacity. Records are moved bit for bit when the array grows or shrinks, so
// every image keeps its buffer. Declarations only; the definitions live in
// list_impl.h, included by the instantiation units.
#pragma once

#include <initializer_list>

#include "kelm/core/image.h"

// Prefix of every message about a list: width, capacity, array, type word.
#define KELM_LIST_INSTANCE "[instance(%u,%u,%p)] KelmList<%s>::"
#define KELM_LIST_INSTANCE_ARGS width, allocated_width, static_cast<const void*>(data), pixel_type()

namespace kelm_library {

template<typename T>
struct KelmList {
  // Fields, in this order.
  unsigned int width;            // number of images
  unsigned int allocated_width;  // number of records in the array
  Kelm<T>* data;                 // the array, null when there is none

  typedef T value_type;
  static const char* pixel_type() { return kelm::type<T>::string(); }
  // Position given to an insertion to mean the end of the list.
  static const unsigned int end_position = ~0U;

  //--- Construction and destruction ---------------------------------------
  KelmList() : width(0), allocated_width(0), data(nullptr) {}
  explicit KelmList(unsigned int n);
  KelmList(const KelmList<T>& list);
  KelmList(KelmList<T>&& list) noexcept : width(list.width), allocated_width(list.allocated_width), data(list.data) {
    list.width = list.allocated_width = 0;
    list.data = nullptr;
  }
  // A list of two copies (never shared).
  KelmList(const Kelm<T>& img1, const Kelm<T>& img2);
  // A list of two converted copies.
  template<typename t1, typename t2> KelmList(const Kelm<t1>& img1, const Kelm<t2>& img2);
  // n images of the given sizes filled with exactly n*w*h*d*s listed values.
  KelmList(unsigned int n, unsigned int size_x, unsigned int size_y, unsigned int size_z, unsigned int size_c,
           std::initializer_list<double> values);
  ~KelmList();

  KelmList<T>& operator=(const KelmList<T>& list) { return assign(list, false); }
  KelmList<T>& operator=(KelmList<T>&& list) {
    if (&list != this) list.move_to(*this);
    return *this;
  }

  //--- Sizing and copies ---------------------------------------------------
  KelmList<T>& assign();
  KelmList<T>& assign(unsigned int n);
  KelmList<T>& assign(const KelmList<T>& list, bool is_shared);
  template<typename t> KelmList<T>& assign(const KelmList<t>& list, bool is_shared);
  KelmList<T>& assign(unsigned int n, unsigned int size_x, unsigned int size_y, unsigned int size_z,
                      unsigned int size_c, std::initializer_list<int> values);

  //--- Insertion and removal -------------------------------------------------
  KelmList<T>& insert(const Kelm<T>& img, unsigned int pos = ~0U, bool is_shared = false);
  template<typename t> KelmList<T>& insert(const Kelm<t>& img, unsigned int pos = ~0U, bool is_shared = false);
  KelmList<T>& insert(const KelmList<T>& list, unsigned int pos = ~0U, bool is_shared = false);
  KelmList<T>& remove(unsigned int pos1, unsigned int pos2);
  KelmList<T>& remove(unsigned int pos) { return remove(pos, pos); }

  //--- Moves -------------------------------------------------------------------
  KelmList<T>& move_to(KelmList<T>& list);
  template<typename t> KelmList<t>& move_to(KelmList<t>& list);
  KelmList<T>& move_to(KelmList<T>& list, unsigned int pos);

  static KelmList<T>& empty();
  static const KelmList<T>& const_empty();

  //--- Accessors ---------------------------------------------------------
  unsigned int size() const { return width; }
  bool is_empty() const { return !data || !width; }
  Kelm<T>& operator[](unsigned int pos) { return data[pos]; }
  const Kelm<T>& operator[](unsigned int pos) const { return data[pos]; }
  Kelm<T>& operator()(unsigned int pos) { return data[pos]; }
  const Kelm<T>& operator()(unsigned int pos) const { return data[pos]; }
  Kelm<T>& back() { return data[width - 1]; }
  const Kelm<T>& back() const { return data[width - 1]; }
  Kelm<T>* begin() { return data; }
  Kelm<T>* end() { return data + width; }
  const Kelm<T>* begin() const { return data; }
  const Kelm<T>* end() const { return data + width; }

  // Members of the other families (see image_family_members.h).
#include "kelm/core/list_family_members.h"

 private:
  // Position of an insertion, after the range check (end_position: width).
  template<typename t> unsigned int insertion_position(const Kelm<t>& img, unsigned int pos) const;
  // Opens an empty record at npos (growing the array when full) and returns
  // it; an image left in the reused spare record is handed to 'displaced'.
  Kelm<T>& open_record(unsigned int npos, Kelm<T>& displaced);
  template<typename t> friend struct KelmList;
};

#define KELM_EXTERN_LIST(T) extern template struct KelmList<T>;
KELM_FOR_EACH_PIXEL_TYPE(KELM_EXTERN_LIST)
KELM_EXTERN_LIST(void*)
#undef KELM_EXTERN_LIST

}  // namespace kelm_library
