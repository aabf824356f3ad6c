// Shell escaping member of Kelm<char>.
#include "kelm/io/escape_impl.h"

namespace kelm_library {
template Kelm<char>& Kelm<char>::shell_escape();
}
