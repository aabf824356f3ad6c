// The table of built-in command handlers, gathered from the command families.
//
// How a family adds its commands:
//   1. In its own file nuxa/commands/<family>.cpp, write the handlers
//      (void handler(Command&), see command.h and arguments.h) and one static
//      table of entries {name, handler, flags}, returned by a function:
//        namespace nuxa_commands {
//        namespace { void mirror(Command& command) { ... } }
//        Command_family geometry_commands() {
//          static const Command_entry table[] = {{"mirror", &mirror, 0}, {"crop", &crop, 0}};
//          return NUXA_COMMAND_FAMILY(table);
//        }
//        }
//   2. Declare that function in families.h and add it to the list below.
// Names are the full command names (short forms such as `b` or `*` are
// rewritten to `blur` or `mul` before the look-up); every name must be one
// the name check knows (the built-in name table). Flags: whole_item (only
// the bare name, no selection, no dots), without_plus (not with the '+'
// prefix), no_image_change (the command cannot change images, so the item
// loop does not clear results_shown after it), fallback_only (not looked up
// by name: `input`, which the item loop calls for items that are nothing
// else). A name no family registers falls through to the command store.
// The list is explicit (no static registration objects, which the linker
// would drop from a static library).
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "nuxa/commands/families.h"

namespace nuxa_commands {

namespace {

typedef Command_family (*Family_function)();

const Family_function families[] = {
    &control_flow_commands,
    &local_environment_commands,
    &message_commands,
    &display_commands,
    &filter_commands,
    &drawing_commands,
    &shape_commands,
    &analysis_commands,
    &smoothing_commands,
    &differential_commands,
    &object3d_creation_commands,
    &object3d_operation_commands,
    &object3d_settings_commands,
    &object3d_drawing_commands,
    &arithmetic_commands,
    &function_commands,
    &value_commands,
    &histogram_commands,
    &matrix_commands,
    &fourier_commands,
    &geometry_commands,
    &resize_commands,
    &list_commands,
    &input_commands,
    &store_commands,
    &serialization_commands,
    &system_commands,
    &parallel_commands,
    &output_commands,
};

struct Command_table {
  std::unordered_map<std::string, const Command_entry*> by_name;
  std::vector<const Command_entry*> entries;
  const Command_entry* input = nullptr;
};

const Command_table& command_table() {
  static Command_table table;
  static std::once_flag once;
  std::call_once(once, [] {
    for (const Family_function family : families) {
      const Command_family f = family();
      for (unsigned int l = 0; l < f.count; ++l) {
        const Command_entry* const e = f.entries + l;
        table.entries.push_back(e);
        if (e->flags & fallback_only) {
          if (!table.input) table.input = e;
          continue;
        }
        table.by_name.emplace(e->name, e);  // the first registration of a name wins
      }
    }
  });
  return table;
}

}  // namespace

const Command_entry* find_command_entry(const char* name) {
  const Command_table& table = command_table();
  const auto it = table.by_name.find(name);
  return it == table.by_name.end() ? nullptr : it->second;
}

Handler find_input_handler() {
  const Command_entry* const e = command_table().input;
  return e ? e->handler : nullptr;
}

// For tests: every registered entry, in registration order.
const std::vector<const Command_entry*>& registered_commands() { return command_table().entries; }

}  // namespace nuxa_commands
