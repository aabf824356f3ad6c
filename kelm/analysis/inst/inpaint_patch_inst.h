// Instances of the patch-based inpainting family (kelm/core/inst/instances.h
// says how the list is read and applied).
#pragma once

#include "kelm/core/inst/instances.h"

#define KELM_INPAINT_PATCH_MEMBERS(M, T)                                                                    \
  M(Kelm<T>&, Kelm<T>, inpaint_patch,                                                                       \
    (const Kelm<T>&, unsigned int, unsigned int, float, int, unsigned int, float, float, unsigned int, bool), )

#define KELM_INPAINT_PATCH_FLOAT(X) X(KELM_INPAINT_PATCH_MEMBERS, float)

#define KELM_INPAINT_PATCH_INSTANCES(X) KELM_INPAINT_PATCH_FLOAT(X)
