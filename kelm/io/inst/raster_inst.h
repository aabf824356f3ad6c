// Instances of the raster and text formats family (kelm/io/formats/;
// kelm/core/inst/instances.h says how the list is read and applied): the
// writers for every pixel type but bool, the readers for float.
#pragma once

#include <cstdio>

#include "kelm/core/inst/instances.h"

// Names the raster and text members as macro entries, which a row passes on for each of its pixel
// types through X. Writers form the base list and the readers are added on top of it. A unit that
// instantiates a row must first include the headers defining the listed members, as
// raster_32bit.cpp does with its eight format headers.
#define KELM_RASTER_WRITERS(M, T)                                                        \
  M(const Kelm<T>&, Kelm<T>, save_ascii, (std::FILE*, const char*), const)               \
  M(const Kelm<T>&, Kelm<T>, save_dlm, (std::FILE*, const char*), const)                 \
  M(const Kelm<T>&, Kelm<T>, save_cpp, (std::FILE*, const char*), const)                 \
  M(const Kelm<T>&, Kelm<T>, save_pnm, (std::FILE*, const char*, unsigned int), const)   \
  M(const Kelm<T>&, Kelm<T>, save_pnk, (std::FILE*, const char*), const)                 \
  M(const Kelm<T>&, Kelm<T>, save_png, (std::FILE*, const char*, unsigned int), const)   \
  M(const Kelm<T>&, Kelm<T>, save_bmp, (std::FILE*, const char*), const)                 \
  M(const Kelm<T>&, Kelm<T>, save_rgb, (std::FILE*, const char*), const)                 \
  M(const Kelm<T>&, Kelm<T>, save_rgba, (std::FILE*, const char*), const)                \
  M(const Kelm<T>&, Kelm<T>, save_pfm, (std::FILE*, const char*), const)
// Adds 6 readers to the 10 writers, giving 16 entries. save_cpp, save_pnk, save_rgb and save_rgba
// have no reader of the same name in this list.
#define KELM_RASTER_ALL(M, T)                                                            \
  KELM_RASTER_WRITERS(M, T)                                                              \
  M(Kelm<T>&, Kelm<T>, load_ascii, (std::FILE*, const char*), )                          \
  M(Kelm<T>&, Kelm<T>, load_dlm, (std::FILE*, const char*), )                            \
  M(Kelm<T>&, Kelm<T>, load_pnm, (std::FILE*, const char*), )                            \
  M(Kelm<T>&, Kelm<T>, load_png, (std::FILE*, const char*, unsigned int*), )             \
  M(Kelm<T>&, Kelm<T>, load_bmp, (std::FILE*, const char*), )                            \
  M(Kelm<T>&, Kelm<T>, load_pfm, (std::FILE*, const char*), )

#define KELM_RASTER_8BIT(X) X(KELM_RASTER_WRITERS, unsigned char) X(KELM_RASTER_WRITERS, char)
#define KELM_RASTER_16BIT(X) X(KELM_RASTER_WRITERS, unsigned short) X(KELM_RASTER_WRITERS, short)
// Both types take the writer list, so this row yields 2 x 10 = 20 entries and no reader.
#define KELM_RASTER_32BIT(X) X(KELM_RASTER_WRITERS, unsigned int) X(KELM_RASTER_WRITERS, int)
#define KELM_RASTER_64BIT(X) X(KELM_RASTER_WRITERS, uint64) X(KELM_RASTER_WRITERS, int64)
#define KELM_RASTER_FLOAT(X) X(KELM_RASTER_ALL, float) X(KELM_RASTER_WRITERS, double)

// Passes the same X to the five rows, covering ten types; a type repeated in a second row would
// have its members listed twice.
#define KELM_RASTER_INSTANCES(X) \
  KELM_RASTER_8BIT(X) KELM_RASTER_16BIT(X) KELM_RASTER_32BIT(X) KELM_RASTER_64BIT(X) KELM_RASTER_FLOAT(X)
