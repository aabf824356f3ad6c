// libFuzzer target for the plug-in's readers of filter catalogues: the
// #@gui lines of a definitions text (into catalogue entries and the rows of
// a tree store), the favourites file, the acceptance of a definition
// source's bytes and of a downloaded definitions file. Any bytes either give
// entries or are refused; never a crash, a read past the data or a
// sanitizer report. The first byte chooses the reader.
#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/plugin_host.h"
#include "kelm/core/exception.h"
#include "plugin/definitions.h"
#include "plugin/favourites.h"
#include "plugin/state.h"
#include "plugin/tree_store.h"
#include "plugin/update.h"

using namespace kelm_library;
using namespace nuxa_gimp;

namespace {

// A catalogue of three filters in two folders, that faves can refer to.
const char* const catalogue =
    "#@gui <b>Colors</b>\n"
    "#@gui Negative : nx_negative, nx_negative_preview(1)+\n"
    "#@gui : sep = separator(), amount = float(1,0,2)\n"
    "#@gui Tone : nx_tone, nx_tone_preview, level = int(3,0,10)\n"
    "#@gui _<i>Testing</i>\n"
    "#@gui Draft : nx_draft\n";

void set_definitions(const std::string& text) {
  state().definitions_text.assign(text.c_str(), static_cast<unsigned int>(text.size() + 1), 1, 1, 1);
}

// Every entry's texts, read once (the sanitizers see any text left unset).
volatile std::size_t sink;
void touch_catalogue() {
  const Plugin_state& s = state();
  std::size_t sum = 0;
  const KelmList<char>* const lists[] = {&s.filter_names, &s.filter_commands, &s.filter_preview_commands,
                                         &s.filter_parameters, &s.fave_lines, &s.folder_paths};
  for (const KelmList<char>* list : lists)
    for (unsigned int l = 0; l < list->width; ++l)
      if ((*list)[l].data) sum += std::string((*list)[l].data).size();
  if (s.preview_ratios.width != s.filter_names.width || s.filter_commands.width != s.filter_names.width ||
      s.filter_preview_commands.width != s.filter_names.width || s.filter_parameters.width != s.filter_names.width)
    __builtin_trap();
  sink = sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plugin_fuzz::resources_path();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!size) return 0;
  const unsigned int mode = data[0] % 5;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  plugin_fuzz::reset_host();
  reset_catalogue();
  Plugin_state& s = state();
  kelm::Exception_mode_scope quiet(0);
  try {
    switch (mode) {
      case 0:
      case 1: {
        // #@gui lines, without and with a tree (sorted as the dialog sorts
        // it), in the language of the first two bytes when the text has it.
        plugin_fuzz::store_bytes("nuxa_locale", bytes.substr(0, 2) + std::string(1, '\0'));
        set_definitions(bytes.size() > 2 ? bytes.substr(2) : std::string());
        if (mode == 0) {
          parse_definition_lines(nullptr);
        } else {
          build_filter_tree(nullptr);
        }
        touch_catalogue();
        break;
      }
      case 2: {
        // A favourites file over a known catalogue, with its tree.
        set_definitions(catalogue);
        s.filter_tree_store = new_filter_tree_store();
        gtk_tree_store_append(s.filter_tree_store, &s.faves_folder_row, nullptr);
        parse_definition_lines(s.filter_tree_store);
        s.first_fave_index = static_cast<int>(s.catalogue_size());
        std::FILE* const file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
        if (file) read_faves_file(file);
        touch_catalogue();
        break;
      }
      case 3: {
        // A definition source's bytes, as a plain and as an update source.
        std::string text;
        for (const bool is_update : {false, true})
          if (definitions_source_text(bytes, is_update, text)) sink = text.size();
        break;
      }
      default: {
        // A downloaded file: a definitions text, or a native list holding one.
        const std::string path = plugin_fuzz::write_resource("fuzz_download", bytes);
        std::string text;
        if (downloaded_definitions(path.c_str(), "https://example.org/update.nuxa", text) &&
            text.find("#@nuxa") == std::string::npos)
          __builtin_trap();
        break;
      }
    }
  } catch (const KelmException&) {
  }
  return 0;
}
