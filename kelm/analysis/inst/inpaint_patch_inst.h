// Instantiation list of the patch-based inpainting member, applied by the
// type-group files of kelm/analysis/inst/.
#pragma once

#define KELM_INPAINT_PATCH_MEMBERS(T)                                                                        \
  template Kelm<T>& Kelm<T>::inpaint_patch(const Kelm<T>&, unsigned int, unsigned int, float, int, unsigned int, \
                                           float, float, unsigned int, bool);
