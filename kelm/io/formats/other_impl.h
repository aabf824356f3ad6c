// The catch-all reader of the names no other reader takes. Its first stages,
// the outside converters (ImageMagick, GraphicsMagick), come with the
// formats that need them; the native list reader is its stage today.
// Included only by instantiation units.
#pragma once

#include "kelm/core/files.h"

namespace kelm_library {

template<typename T>
Kelm<T>& Kelm<T>::load_other(const char* filename) {
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "load_other(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  {
    kelm::Quiet_scope quiet;
    Kelm<T> res;
    try {
      res.load_kelm(filename, 'z', 0);
      res.move_to(*this);
      return *this;
    } catch (const KelmIOException&) {
    }
  }
  if (!kelm::is_readable(filename))
    throw KelmIOException(KELM_INSTANCE "load_other(): Failed to open file '%s'.", KELM_INSTANCE_ARGS, filename);
  throw KelmIOException(KELM_INSTANCE "load_other(): Failed to recognize format of file '%s'.", KELM_INSTANCE_ARGS,
                        filename);
}

}  // namespace kelm_library
