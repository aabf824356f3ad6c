// The math engine's ext(): a command line run in the innermost running call
// of the item loop on the expression's image list, whose status text becomes
// the value of the function.
#include <cmath>
#include <cstring>
#include <limits>

#include "kelm/core/mutex.h"
#include "nuxa/commands/command.h"

using namespace kelm_library;

double nuxa::run_for_math_ext(char* command_line, const Images<float>& images) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Run_record record;
  if (!command_line || !find_run(images, record)) return nan;
  nuxa& nx = *record.interpreter;
  const unsigned int depth = nx.call_stack.width;
  const bool was_running = nx.is_running;
  char entry[32];
  if (nx.has_debug_info && nx.debug_line != no_position)
    kelm::locked_snprintf(entry, sizeof(entry), "*ext#%u", nx.debug_line);
  else
    kelm::locked_snprintf(entry, sizeof(entry), "*ext");
  nx.call_stack.insert(Text(entry, static_cast<unsigned int>(std::strlen(entry)) + 1, 1, 1, 1, false));
  // The status is cleared first: a command line that sets none gives NaN,
  // not a number left by an earlier command.
  nx.status.assign();
  try {
    decode_escape_codes(command_line);
    const Texts items = nx.split_command_line(command_line);
    unsigned int position = 0;
    nx._run(items, position, *record.images, *record.image_names, *record.parent_images,
            *record.parent_image_names, record.scope_sizes, nullptr, nullptr, record.run_selection);
  } catch (nuxa_exception&) {
    // The error has been written and stored in the status.
  } catch (...) {
    nx.is_running = was_running;
    nuxa_commands::truncate_call_stack(nx, depth);
    throw;
  }
  nx.is_running = was_running;
  nuxa_commands::truncate_call_stack(nx, depth);
  double value = 0;
  char end = 0;
  if (nx.status.data && *nx.status.data && kelm::locked_sscanf(nx.status.data, "%lf%c", &value, &end) == 1)
    return value;
  return nan;
}
