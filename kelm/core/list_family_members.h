// Included inside the body of KelmList<T> (kelm/core/list.h): one line per
// family that declares members of the list class. Each included file holds
// member declarations only (no includes of its own).
#include "kelm/geometry/append_list_members.h"
#include "kelm/io/native_list_members.h"
#include "kelm/io/dispatch_list_members.h"
#include "kelm/io/volume_list_members.h"
#include "kelm/io/external_list_members.h"
#include "kelm/ops/fft_list_members.h"
#include "kelm/draw/fonts_list_members.h"
