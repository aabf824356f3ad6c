// The members of the raster and text formats family (kelm/io/formats/), for
// the instantiation units kelm/io/inst/raster_*.cpp and for the test that
// links every one of them: M(return type, class, name, parameters).
#pragma once

// Writers, for every pixel type but bool.
#define KELM_RASTER_WRITERS(M, T)                                                      \
  M(const Kelm<T>&, Kelm<T>, save_ascii, (std::FILE*, const char*) const)              \
  M(const Kelm<T>&, Kelm<T>, save_dlm, (std::FILE*, const char*) const)                \
  M(const Kelm<T>&, Kelm<T>, save_cpp, (std::FILE*, const char*) const)                \
  M(const Kelm<T>&, Kelm<T>, save_pnm, (std::FILE*, const char*, unsigned int) const)  \
  M(const Kelm<T>&, Kelm<T>, save_pnk, (std::FILE*, const char*) const)                \
  M(const Kelm<T>&, Kelm<T>, save_png, (std::FILE*, const char*, unsigned int) const)  \
  M(const Kelm<T>&, Kelm<T>, save_bmp, (std::FILE*, const char*) const)                \
  M(const Kelm<T>&, Kelm<T>, save_rgb, (std::FILE*, const char*) const)                \
  M(const Kelm<T>&, Kelm<T>, save_rgba, (std::FILE*, const char*) const)               \
  M(const Kelm<T>&, Kelm<T>, save_pfm, (std::FILE*, const char*) const)

// Readers, for float images.
#define KELM_RASTER_READERS(M, T)                                          \
  M(Kelm<T>&, Kelm<T>, load_ascii, (std::FILE*, const char*))              \
  M(Kelm<T>&, Kelm<T>, load_dlm, (std::FILE*, const char*))                \
  M(Kelm<T>&, Kelm<T>, load_pnm, (std::FILE*, const char*))                \
  M(Kelm<T>&, Kelm<T>, load_png, (std::FILE*, const char*, unsigned int*)) \
  M(Kelm<T>&, Kelm<T>, load_bmp, (std::FILE*, const char*))                \
  M(Kelm<T>&, Kelm<T>, load_pfm, (std::FILE*, const char*))
