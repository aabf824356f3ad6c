// Included inside the body of Kelm<T> (kelm/core/image.h): one line per
// family that declares members of the image class. Each included file holds
// member declarations only (no includes of its own).
#include "kelm/core/print_members.h"
#include "kelm/core/display_members.h"
#include "kelm/ops/stats_members.h"
#include "kelm/geometry/crop_members.h"
#include "kelm/geometry/append_members.h"
#include "kelm/io/escape_members.h"
#include "kelm/object3d/object3d_members.h"
#include "kelm/geometry/resize_members.h"
#include "kelm/math/image_members.h"
#include "kelm/io/native_members.h"
