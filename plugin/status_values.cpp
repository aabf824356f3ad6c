// The status parameter rule: "{a}{b}{c}" (braces as the codes 24 and 25) is
// cut at every "}{" and each piece, decoded, replaces the stored value of
// its parameter when the count of pieces is the filter's parameter count.
#include "plugin/status_values.h"

#include <cstring>

#include "kelm/core/list.h"
#include "nuxa/nuxa.h"
#include "plugin/settings.h"

namespace nuxa_gimp {

using namespace kelm_library;

bool store_status_parameters(unsigned int filter, const char* status) {
  if (!status) return false;
  const std::size_t m = std::strlen(status) + 1;
  if (m <= 3 || status[0] != 24 || status[m - 2] != 25) return false;
  const Kelm<char> inner(status + 1, static_cast<unsigned int>(m - 3), 1, 1, 1, false);
  static const char separator_values[] = {25, 24};
  const Kelm<char> separator(separator_values, 2, 1, 1, 1, false);
  const KelmList<char> pieces = inner.get_split(separator, 0, false);
  if (pieces.width != get_filter_nbparams(filter)) return false;
  bool changed = false;
  for (unsigned int j = 0; j < pieces.width; ++j) {
    const Kelm<char>& piece = pieces[j];
    Kelm<char> value(static_cast<unsigned int>(piece.size() + 1), 1, 1, 1);
    if (piece.size()) std::memcpy(value.data, piece.data, static_cast<std::size_t>(piece.size()));
    value[piece.size()] = 0;
    nuxa::decode_escape_codes(value.data);
    if (std::strcmp(value.data, get_filter_parameter(filter, j).data)) {
      set_filter_parameter(filter, j, value.data);
      changed = true;
    }
  }
  return changed;
}

}  // namespace nuxa_gimp
