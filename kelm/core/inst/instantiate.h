// Explicit instantiation of Kelm<T> and KelmList<T> as defined by the core
// implementation headers. Each unit of this folder instantiates one group of
// pixel types: the whole class once (every non-template member defined here),
// then the converting member templates for every other pixel type.
// Later families instantiate their own members member by member.
#pragma once

#include "kelm/core/image_values_impl.h"
#include "kelm/core/image_views_impl.h"
#include "kelm/core/list_values_impl.h"

// Converting members of Kelm<T> from or to the pixel type t.
#define KELM_INSTANTIATE_IMAGE_CONVERSION(T, t)                                                            \
  template Kelm<T>::Kelm(const Kelm<t>&);                                                                  \
  template Kelm<T>::Kelm(const Kelm<t>&, bool);                                                            \
  template Kelm<T>::Kelm(const t*, unsigned int, unsigned int, unsigned int, unsigned int, bool);          \
  template Kelm<T>& Kelm<T>::assign(const t*, unsigned int, unsigned int, unsigned int, unsigned int, bool); \
  template Kelm<t>& Kelm<T>::move_to(Kelm<t>&);

// Converting members of KelmList<T> from or to the pixel type t.
#define KELM_INSTANTIATE_LIST_CONVERSION(T, t)                                                             \
  template KelmList<T>::KelmList(const Kelm<t>&, const Kelm<t>&);                                          \
  template KelmList<T>& KelmList<T>::assign(const KelmList<t>&, bool);                                     \
  template KelmList<T>& KelmList<T>::insert(const Kelm<t>&, unsigned int, bool);                           \
  template KelmList<t>& KelmList<T>::move_to(KelmList<t>&);

// The other ten pixel types of each pixel type.
#define KELM_OTHER_TYPES_bool(X, T) X(T, unsigned char) X(T, char) X(T, unsigned short) X(T, short) X(T, unsigned int) X(T, int) X(T, kelm_library::uint64) X(T, kelm_library::int64) X(T, float) X(T, double)
#define KELM_OTHER_TYPES_uchar(X, T) X(T, bool) X(T, char) X(T, unsigned short) X(T, short) X(T, unsigned int) X(T, int) X(T, kelm_library::uint64) X(T, kelm_library::int64) X(T, float) X(T, double)
#define KELM_OTHER_TYPES_char(X, T) X(T, bool) X(T, unsigned char) X(T, unsigned short) X(T, short) X(T, unsigned int) X(T, int) X(T, kelm_library::uint64) X(T, kelm_library::int64) X(T, float) X(T, double)
#define KELM_OTHER_TYPES_ushort(X, T) X(T, bool) X(T, unsigned char) X(T, char) X(T, short) X(T, unsigned int) X(T, int) X(T, kelm_library::uint64) X(T, kelm_library::int64) X(T, float) X(T, double)
#define KELM_OTHER_TYPES_short(X, T) X(T, bool) X(T, unsigned char) X(T, char) X(T, unsigned short) X(T, unsigned int) X(T, int) X(T, kelm_library::uint64) X(T, kelm_library::int64) X(T, float) X(T, double)
#define KELM_OTHER_TYPES_uint(X, T) X(T, bool) X(T, unsigned char) X(T, char) X(T, unsigned short) X(T, short) X(T, int) X(T, kelm_library::uint64) X(T, kelm_library::int64) X(T, float) X(T, double)
#define KELM_OTHER_TYPES_int(X, T) X(T, bool) X(T, unsigned char) X(T, char) X(T, unsigned short) X(T, short) X(T, unsigned int) X(T, kelm_library::uint64) X(T, kelm_library::int64) X(T, float) X(T, double)
#define KELM_OTHER_TYPES_uint64(X, T) X(T, bool) X(T, unsigned char) X(T, char) X(T, unsigned short) X(T, short) X(T, unsigned int) X(T, int) X(T, kelm_library::int64) X(T, float) X(T, double)
#define KELM_OTHER_TYPES_int64(X, T) X(T, bool) X(T, unsigned char) X(T, char) X(T, unsigned short) X(T, short) X(T, unsigned int) X(T, int) X(T, kelm_library::uint64) X(T, float) X(T, double)
#define KELM_OTHER_TYPES_float(X, T) X(T, bool) X(T, unsigned char) X(T, char) X(T, unsigned short) X(T, short) X(T, unsigned int) X(T, int) X(T, kelm_library::uint64) X(T, kelm_library::int64) X(T, double)
#define KELM_OTHER_TYPES_double(X, T) X(T, bool) X(T, unsigned char) X(T, char) X(T, unsigned short) X(T, short) X(T, unsigned int) X(T, int) X(T, kelm_library::uint64) X(T, kelm_library::int64) X(T, float)

// Everything of one pixel type.
#define KELM_INSTANTIATE_CORE(key, T)                          \
  namespace kelm_library {                                     \
  template struct Kelm<T>;                                     \
  template struct KelmList<T>;                                 \
  KELM_OTHER_TYPES_##key(KELM_INSTANTIATE_IMAGE_CONVERSION, T) \
  KELM_OTHER_TYPES_##key(KELM_INSTANTIATE_LIST_CONVERSION, T)  \
  }
