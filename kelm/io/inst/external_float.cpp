// The outside-program readers of float images built so far.
#include "kelm/io/external_inst.h"
#include "kelm/io/formats/other_impl.h"
#include "kelm/io/inst_member.h"

namespace kelm_library {
KELM_EXTERNAL_READERS(KELM_INSTANTIATE_MEMBER, float)
}
