// Instances of the outside-program family (kelm/io/formats/other_impl.h and
// the impl headers of TIFF, OpenEXR, JPEG, MINC2, DICOM, gzip, video, GIF and
// camera raw files; kelm/core/inst/instances.h says how the list is read and
// applied): the writers and the multi-image test for every pixel type but
// bool; the readers and the animated-GIF writer for float.
#pragma once

#include <cstdio>

#include "kelm/core/inst/instances.h"

// Turns one table of member signatures into entries for a macro supplied by the user of the list.
// A row for a pixel width hands X a list macro and a type; the list, once called with some M,
// calls M for each member with its return type, class, name, parenthesised parameters and
// qualifier. The parentheses keep the commas of a parameter list inside one macro argument. The
// writer list is nested in the fuller one, so a writer's signature is kept in one place. Each
// external unit, such as external_16bit.cpp, expands a single row.
#define KELM_EXTERNAL_WRITERS(M, T)                                                                          \
  M(const Kelm<T>&, Kelm<T>, save_other, (const char*, unsigned int), const)                                 \
  M(const Kelm<T>&, Kelm<T>, save_magick, (const char*, unsigned int), const)                                \
  M(const Kelm<T>&, Kelm<T>, save_imagemagick_external, (const char*, unsigned int), const)                  \
  M(const Kelm<T>&, Kelm<T>, save_graphicsmagick_external, (const char*, unsigned int), const)               \
  M(const Kelm<T>&, Kelm<T>, save_medcon_external, (const char*), const)                                     \
  M(const Kelm<T>&, Kelm<T>, save_gzip_external, (const char*), const)                                       \
  M(const Kelm<T>&, Kelm<T>, save_as_video, (const char*, unsigned int, const char*, bool), const)           \
  M(const Kelm<T>&, Kelm<T>, save_tiff, (const char*, unsigned int, const float*, const char*, bool), const) \
  M(const Kelm<T>&, Kelm<T>, save_exr, (const char*), const)                                                 \
  M(const Kelm<T>&, Kelm<T>, save_jpeg, (std::FILE*, const char*, unsigned int), const)                      \
  M(const Kelm<T>&, Kelm<T>, save_minc2, (const char*, const char*), const)                                  \
  M(const KelmList<T>&, KelmList<T>, save_tiff,                                                              \
    (const char*, unsigned int, const float*, const char*, bool), const)                                     \
  M(const KelmList<T>&, KelmList<T>, save_ffmpeg_external,                                                   \
    (const char*, unsigned int, const char*, unsigned int), const)                                           \
  M(const KelmList<T>&, KelmList<T>, save_gzip_external, (const char*), const)                               \
  M(bool, KelmList<T>, is_multi_image_format, (const char*), static)
// Begins with the writer list, so a type given this list must not also be given
// KELM_EXTERNAL_WRITERS, or its writers would be listed twice. An empty last argument marks a
// member that is not const; the comma before it has to stay, or the entry is one argument short.
// The two get_load_ members are const and return a Kelm<T> by value, where their load_
// counterparts return a reference. save_gif_external stands here and not among the writers, so a
// list of double gets no entry for it.
#define KELM_EXTERNAL_ALL(M, T)                                                                              \
  KELM_EXTERNAL_WRITERS(M, T)                                                                                \
  M(Kelm<T>&, Kelm<T>, load_other, (const char*), )                                                          \
  M(Kelm<T>&, Kelm<T>, load_magick, (const char*), )                                                         \
  M(Kelm<T>&, Kelm<T>, load_tiff, (const char*, unsigned int, unsigned int, unsigned int, float*, char**), ) \
  M(Kelm<T>&, Kelm<T>, load_jpeg, (std::FILE*, const char*), )                                               \
  M(Kelm<T>&, Kelm<T>, load_imagemagick_external, (const char*), )                                           \
  M(Kelm<T>&, Kelm<T>, load_graphicsmagick_external, (const char*), )                                        \
  M(Kelm<T>&, Kelm<T>, load_dcraw_external, (const char*), )                                                 \
  M(Kelm<T>&, Kelm<T>, load_medcon_external, (const char*), )                                                \
  M(Kelm<T>&, Kelm<T>, load_gzip_external, (const char*), )                                                  \
  M(Kelm<T>, Kelm<T>, get_load_video,                                                                        \
    (const char*, unsigned int, unsigned int, unsigned int, char, float), const)                             \
  M(Kelm<T>&, Kelm<T>, load_video, (const char*, unsigned int, unsigned int, unsigned int, char, float), )   \
  M(Kelm<T>, Kelm<T>, get_load_gif_external, (const char*, char, float), const)                              \
  M(Kelm<T>&, Kelm<T>, load_gif_external, (const char*, char, float), )                                      \
  M(const KelmList<T>&, KelmList<T>, save_gif_external, (const char*, float, unsigned int), const)           \
  M(KelmList<T>&, KelmList<T>, load_tiff,                                                                    \
    (const char*, unsigned int, unsigned int, unsigned int, float*, char**), )                               \
  M(KelmList<T>&, KelmList<T>, load_other, (const char*), )                                                  \
  M(KelmList<T>&, KelmList<T>, load_gif_external, (const char*), )                                           \
  M(KelmList<T>&, KelmList<T>, extract_gif_frames, (const char*, bool), )                                    \
  M(KelmList<T>&, KelmList<T>, load_ffmpeg_external, (const char*), )                                        \
  M(KelmList<T>&, KelmList<T>, load_video, (const char*, unsigned int, unsigned int, unsigned int), )        \
  M(KelmList<T>&, KelmList<T>, load_gzip_external, (const char*), )

// The list macro is passed by name, with no parentheses after it, so the preprocessor leaves it
// unexpanded until X puts arguments behind it. char and unsigned char need separate entries
// because C++ treats them as distinct types.
#define KELM_EXTERNAL_8BIT(X) X(KELM_EXTERNAL_WRITERS, unsigned char) X(KELM_EXTERNAL_WRITERS, char)
#define KELM_EXTERNAL_16BIT(X) X(KELM_EXTERNAL_WRITERS, unsigned short) X(KELM_EXTERNAL_WRITERS, short)
#define KELM_EXTERNAL_32BIT(X) X(KELM_EXTERNAL_WRITERS, unsigned int) X(KELM_EXTERNAL_WRITERS, int)
#define KELM_EXTERNAL_64BIT(X) X(KELM_EXTERNAL_WRITERS, uint64) X(KELM_EXTERNAL_WRITERS, int64)
// float alone takes the full list: 15 writer entries and 21 more make 36, and the 15 of double
// bring the row to 51. Moving double to the full list would add the same 21 for it.
#define KELM_EXTERNAL_FLOAT(X) X(KELM_EXTERNAL_ALL, float) X(KELM_EXTERNAL_WRITERS, double)

// A type stands in one row only, so this union names it once. A new row has to be added here and
// also expanded by a unit, since the units take single rows.
#define KELM_EXTERNAL_INSTANCES(X) \
  KELM_EXTERNAL_8BIT(X) KELM_EXTERNAL_16BIT(X) KELM_EXTERNAL_32BIT(X) KELM_EXTERNAL_64BIT(X) KELM_EXTERNAL_FLOAT(X)
