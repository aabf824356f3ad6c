// libFuzzer target for the plug-in's readers of stored and returned values:
// the parameter values a filter hands back in its status text, the stored
// settings (parameter declarations of a #@gui line with the default, fave
// and stored texts their widgets start from, the stored keys a command line
// is built from), the dialog settings file gui_dialog_params, the layer
// attributes of image names, and the stripping of markup. Any bytes are
// read or refused; never a crash, a read past the data or a sanitizer
// report. The first byte chooses the reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/plugin_host.h"
#include "kelm/core/exception.h"
#include "plugin/command_line.h"
#include "plugin/definitions.h"
#include "plugin/layer_attributes.h"
#include "plugin/markup.h"
#include "plugin/settings.h"
#include "plugin/state.h"
#include "plugin/status_values.h"
#include "plugin/widgets_scan.h"

using namespace kelm_library;
using namespace nuxa_gimp;

namespace {

volatile std::size_t sink;

// The parts of the input between zero bytes (at least count of them).
std::vector<std::string> parts(const std::string& bytes, std::size_t count) {
  std::vector<std::string> v(1);
  for (const char c : bytes) {
    if (c) v.back() += c;
    else v.emplace_back();
  }
  while (v.size() < count) v.emplace_back();
  return v;
}

// One filter of the given parameter declarations, made the current filter.
void one_filter(const std::string& declarations) {
  const std::string line = "#@gui Filter : fx_filter, fx_preview(2)+, " + declarations + "\n";
  state().definitions_text.assign(line.c_str(), static_cast<unsigned int>(line.size() + 1), 1, 1, 1);
  parse_definition_lines(nullptr);
  set_current_filter(1);
}

void widgets(const std::vector<std::string>& p) {
  one_filter(p[0]);
  const char* const params = state().catalogue_size() > 1 ? state().filter_parameters[1].data : "";
  unsigned int number = 0;
  std::size_t sum = 0;
  for (const Parameter_declaration& d : scan_parameter_declarations(params ? params : "")) {
    bool no_preview = false;
    std::string keyword;
    const Widget_kind kind = widget_kind(trim_blanks(d.type), no_preview, keyword);
    Value_sources sources;
    sources.defaults = d.arguments.c_str();
    sources.fave = p[1].c_str();
    sources.stored = p[2].c_str();
    sum += initial_stored_text(kind, sources).size() + clean_label(d.name).size();
    if (kind == kind_note) sum += note_markup(d.arguments).size();
    if (kind == kind_link) sum += link_setup(d.arguments).address.size();
    if (kind == kind_button) sum += static_cast<std::size_t>(button_setup(d.arguments.c_str()) != 0);
    if (is_value_kind(kind)) set_filter_parameter(1, number++, p[2].c_str());
  }
  set_filter_nbparams(1, number);
  // The command line of the filter from the stored values.
  const Kelm<char> line = build_filter_command_line(false);
  sum += line.data ? std::string(line.data).size() : 0;
  sink = sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plugin_fuzz::resources_path();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned int mode = data[0] % 6;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  plugin_fuzz::reset_host();
  reset_catalogue();
  kelm::Exception_mode_scope quiet(0);
  try {
    switch (mode) {
      case 0: {
        // A status text for a filter of n parameters (the first byte).
        one_filter("a = float(1), b = text(\"x\"), c = int(2), d = bool(0)");
        set_filter_nbparams(1, static_cast<unsigned char>(bytes[0]) % 6);
        store_status_parameters(1, bytes.c_str() + 1);
        break;
      }
      case 1: widgets(parts(bytes, 3)); break;
      case 2: {
        // Raw stored blocks under the keys the settings read.
        static const char* const keys[] = {"nuxa_input_mode", "nuxa_output_mode", "nuxa_preview_mode",
                                           "nuxa_verbosity_mode", "nuxa_locale", "nuxa_current_filter",
                                           "nuxa_filter1_nbparams", "nuxa_filter1_parameter0"};
        one_filter("a = float(1,0,10)");
        const std::vector<std::string> p = parts(bytes, 1);
        for (std::size_t k = 0; k < p.size() && k < 8; ++k) plugin_fuzz::store_bytes(keys[k], p[k]);
        const Kelm<char> line = build_filter_command_line(true);
        sink = (line.data ? std::string(line.data).size() : 0) + std::string(stored_locale().data).size() +
               static_cast<unsigned int>(get_input_mode(true)) + static_cast<unsigned int>(get_output_mode(true)) +
               static_cast<unsigned int>(get_verbosity_mode(true)) + get_current_filter();
        break;
      }
      case 3: {
        // The dialog settings file, read and written back.
        plugin_fuzz::write_resource("gui_dialog_params", bytes);
        load_dialog_params();
        save_dialog_params();
        load_dialog_params();
        break;
      }
      case 4: {
        // Layer attributes over a layer's values; then the name written back.
        int mode_value = data[1] % 64, x = 0, y = 0;
        double opacity = 50;
        Kelm<char> name;
        parse_layer_attributes(bytes.c_str(), mode_value, opacity, x, y, name);
        if (!(opacity >= 0 && opacity <= 100)) __builtin_trap();
        const std::string written = format_layer_attributes(mode_value, opacity, x, y, name.data);
        if (written.size() > 255) __builtin_trap();
        sink = written.size();
        break;
      }
      default: {
        sink = strip_markup(bytes.c_str()).size() + clean_label(bytes).size() + plain_text(bytes).size();
        break;
      }
    }
  } catch (const KelmException&) {
  }
  return 0;
}
