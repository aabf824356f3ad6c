// The members of the saving and loading by name (kelm/io/dispatch_impl.h),
// for the instantiation units kelm/io/inst/dispatch_*.cpp and for the test
// that links every one of them: M(return type, class, name, parameters).
#pragma once

// Savers, for every pixel type but bool.
#define KELM_DISPATCH_WRITERS(M, T)                                             \
  M(const Kelm<T>&, Kelm<T>, save, (const char*, int, unsigned int) const)      \
  M(const KelmList<T>&, KelmList<T>, save, (const char*, int, unsigned int) const)

// Loaders, for float images and lists.
#define KELM_DISPATCH_READERS(M, T)            \
  M(Kelm<T>&, Kelm<T>, load, (const char*))    \
  M(KelmList<T>&, KelmList<T>, load, (const char*))
