// PROVISIONAL item loop, standing in until the command dispatcher replaces
// this file: the frame of a run (registration among the running calls, name
// list, debug markers, stack and abort checks) with only two kinds of items,
// variable assignments and `status` (`u`); any other item is an error.
#include <cstring>
#include <string>

#include "kelm/core/mutex.h"
#include "nuxa/nuxa.h"

using namespace kelm_library;

namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

struct Run_registration {
  const nuxa::Run_record& record;
  explicit Run_registration(const nuxa::Run_record& r) : record(r) { nuxa::register_run(record); }
  ~Run_registration() { nuxa::unregister_run(record); }
};

}  // namespace

template<typename T>
nuxa& nuxa::_run(const Texts& command_line, unsigned int& position, Images<T>& images, Texts& image_names,
                 Images<T>& parent_images, Texts& parent_image_names, const unsigned int* scope_sizes, bool* is_noarg,
                 const char* caller_arguments, const Selection* run_selection) {
  kelm::ignore_value(is_noarg, caller_arguments);
  if (!command_line.width || position >= command_line.width) {
    debug("Return from empty function '%s/'.", call_stack.width ? call_stack.back().data : "");
    return *this;
  }
  const Run_record record = {this, &images, &image_names, &parent_images, &parent_image_names, scope_sizes,
                             run_selection};
  Run_registration registration(record);
  if (image_names.width > images.width) image_names.remove(images.width, image_names.width - 1);
  while (image_names.width < images.width) image_names.insert(Text("[unnamed]", 10, 1, 1, 1, false));

  while (!is_quit && !is_return && position < command_line.width) {
    const char* const it = command_line[position].data;
    if (*it == 1) {
      unsigned int line = 0, file = 0;
      const int n = kelm::locked_sscanf(it + 1, "%x,%x", &line, &file);
      if (n >= 1) {
        has_debug_info = true;
        debug_line = line;
        debug_file = n >= 2 ? file : 0;
      }
      ++position;
      continue;
    }
    if (!call_stack.width)
      error("Nuxa encountered a fatal error (empty call stack). Please submit a bug report, at: %s",
            "the project's issue tracker");
    if (call_stack.width >= 64) error("Call stack overflow (infinite recursion?).");
    if (abort_flag->load() || thread_abort.load()) {
      is_quit = true;
      break;
    }
    unsigned int next = position + 1;
    while (next < command_line.width && *command_line[next].data == 1) ++next;
    const char* const raw_argument = next < command_line.width ? command_line[next].data : "";
    const Text item = expand_item(it, images, image_names, parent_images, parent_image_names, scope_sizes,
                                  run_selection, false);
    const char* s = item.data;
    if (*s == '-' && s[1] != '-') ++s;

    if (!std::strcmp(s, "status") || !std::strcmp(s, "u")) {
      const Text argument = expand_item(raw_argument, images, image_names, parent_images, parent_image_names,
                                        scope_sizes, run_selection, false);
      status.assign(argument.data, argument.width, 1, 1, 1);
      position = next < command_line.width ? next + 1 : next;
      continue;
    }
    // A single variable assignment: name, operator, value.
    const char* const equal = std::strchr(s, '=');
    if (equal && ((*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z') || *s == '_')) {
      const char* name_end = equal;
      char operation = '=';
      if (equal - s >= 2 && (equal[-1] == '<' || equal[-1] == '>') && equal[-2] == equal[-1]) {
        operation = equal[-1];
        name_end = equal - 2;
      } else if (equal - s >= 1 && std::strchr("+-*/%&|^.", equal[-1])) {
        operation = equal[-1];
        name_end = equal - 1;
      }
      const char* p = s;
      while (p < name_end && is_name_char(*p)) ++p;
      if (p == name_end && p > s && p - s <= 255) {
        const std::string name(s, static_cast<std::size_t>(p - s));
        assign_variable(name.c_str(), equal + 1, operation, scope_sizes);
        ++position;
        continue;
      }
    }
    char shown[81];
    error(images, nullptr, nullptr, "Unknown command or filename '%s'.", shorten_argument(item.data, shown));
  }
  return *this;
}

template nuxa& nuxa::_run(const Texts&, unsigned int&, Images<float>&, Texts&, Images<float>&, Texts&,
                          const unsigned int*, bool*, const char*, const Selection*);
