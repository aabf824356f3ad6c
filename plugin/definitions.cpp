// Filter definitions. The sources come from the script library's command
// gui_filter_sources; their texts (plus the built-in script library when no
// update source could be read) are joined into the definitions text, whose
// #@gui lines give the catalogue entries and the tree rows:
//   #@gui _<b>Folder</b>                        a folder (one underscore: one level up)
//   #@gui Name : command, preview(1.5)+, params   a filter
//   #@gui : more params                         continues the last filter's parameters
//   #@gui_fr ...                                a line of one language only
#include "plugin/definitions.h"

#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/mutex.h"
#include "nuxa/nuxa.h"
#include "plugin/log.h"
#include "plugin/markup.h"
#include "plugin/settings.h"
#include "plugin/state.h"
#include "plugin/tree_store.h"
#include "plugin/update.h"

namespace nuxa_gimp {

using namespace kelm_library;

namespace {

// Turns filter definition files into the catalogue lists and the rows of the filter tree.
// read_filter_definitions asks the interpreter for the sources, downloads web sources when the
// network is wanted, and joins the readable texts into definitions_text. parse_definition_lines
// walks that text, adding one entry per filter to five parallel lists and rows to the store. The
// lists must be reset before parsing, because entry 0 stands for no filter.
const char separator[] = "\n#@gui ________\n";

Kelm<char> make_text(const std::string& s) {
  return Kelm<char>(s.c_str(), static_cast<unsigned int>(s.size() + 1), 1, 1, 1, false);
}

std::string trim_spaces(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && s[a] == ' ') ++a;
  while (b > a && s[b - 1] == ' ') --b;
  return s.substr(a, b - a);
}

// Letters of text alone are lowered, so prefix has to be given in lower case. A text shorter than
// the prefix fails at its terminating zero.
bool begins_with_nocase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    char c = *text;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != *prefix) return false;
  }
  return true;
}

// Bytes of a whole file (an exception when it cannot be read).
std::string read_file(const char* path) {
  Kelm<unsigned char> bytes;
  bytes.load_raw(nullptr, path, 0, 1, 1, 1, false, false, 0);
  return std::string(reinterpret_cast<const char*>(bytes.data), static_cast<std::size_t>(bytes.size()));
}

// The text of image 0 of a serialized buffer, up to its first zero; false
// when the buffer holds no image.
bool unserialized_text(const std::string& bytes, std::string& text) {
  Kelm<unsigned char> buffer(reinterpret_cast<const unsigned char*>(bytes.data()), 1,
                             static_cast<unsigned int>(bytes.size()), 1, 1, false);
  const KelmList<char> list = KelmList<char>::get_unserialize(buffer);
  if (!list.width) return false;
  const Kelm<char>& first = list[0];
  const char* const p = first.data;
  const std::size_t n = static_cast<std::size_t>(first.size());
  std::size_t length = 0;
  while (length < n && p[length]) ++length;
  text.assign(p ? p : "", length);
  return true;
}

bool is_serialized(const std::string& bytes) {
  return bytes.size() >= 16 && !bytes.compare(0, 15, "1 unsigned_char");
}

// The definition sources: one text per source, followed by the update mark
// (true for an update source).
struct Source {
  std::string text;
  bool is_update;
};

std::vector<Source> definition_sources(bool network) {
  const int verbosity = get_verbosity_mode(false);
  // Levels up to 5 give "v -99 ", 6 and 7 no prefix, and 8 upwards "debug "; these steps differ
  // from those of verbosity_prefix.
  const char* const prefix = verbosity <= 5 ? "v -99 " : verbosity <= 7 ? "" : "debug ";
  char command[1024];
  kelm::locked_snprintf(command, sizeof(command), "%s_host=gimp_gtk gui_filter_sources %d", prefix,
                        network ? 1 : 0);
  KelmList<float> images;
  KelmList<char> names;
  try {
    // The interpreter gets the definitions text of the last reading, so this has to run before
    // that text is emptied. An exception ends here; when no update source can be read,
    // read_filter_definitions falls back to the built-in library.
    nuxa interpreter(command, images, names, state().definitions_text.data, true, nullptr, nullptr);
  } catch (...) {
  }
  KelmList<char> texts;
  images.move_to(texts);
  std::vector<Source> sources;
  for (unsigned int l = 0; l < texts.width; ++l) {
    const Kelm<char>& t = texts[l];
    const std::size_t n = static_cast<std::size_t>(t.size());
    if (!n) continue;  // a source without any value names nothing
    Source source;
    source.is_update = t.data[n - 1] == 1;
    // The mark is taken off if it is 0 or 1; another last value belongs to the text. "a.txt"
    // followed by 1 has n = 6 and length 5.
    const std::size_t length = t.data[n - 1] == 0 || t.data[n - 1] == 1 ? n - 1 : n;
    source.text.assign(t.data, length);
    // The text ends at its first zero, as every reader of it sees it.
    source.text.resize(std::strlen(source.text.c_str()));
    sources.push_back(source);
  }
  return sources;
}

}  // namespace

bool definitions_source_text(const std::string& bytes, bool is_update, std::string& text) {
  text.clear();
  if (is_update) {
    // The signed comparison skips bytes from 128 up, such as a UTF-8 byte order mark, as well as
    // spaces and control characters. At least one byte must follow "#@nuxa". The text is then
    // taken whole, skipped bytes included.
    std::size_t l = 0;
    while (l < bytes.size() && static_cast<signed char>(bytes[l]) <= 32) ++l;
    if (bytes.size() - l >= 7 && !bytes.compare(l, 6, "#@nuxa")) {
      text = bytes;
      return true;
    }
    return is_serialized(bytes) && unserialized_text(bytes, text);
  }
  if (is_serialized(bytes)) return unserialized_text(bytes, text);
  text = bytes;
  return true;
}

bool is_url_source(const char* source) {
  return source && (begins_with_nocase(source, "http://") || begins_with_nocase(source, "https://"));
}

std::string source_destination(const char* url) {
  const std::string name = source_file_name(url);
  if (name.empty()) return std::string();
  char path[1024];
  kelm::locked_snprintf(path, sizeof(path), "%s%s", nuxa::path_rc(), name.c_str());
  return path;
}

// Leaves one empty entry in each of the five lists, so that index 0 can mean no filter.
// parse_definition_lines also relies on filter_parameters having a last entry.
void reset_catalogue() {
  Plugin_state& s = state();
  s.folder_paths.assign();
  s.fave_lines.assign();
  KelmList<char>* const lists[] = {&s.filter_names, &s.filter_commands, &s.filter_preview_commands,
                                   &s.filter_parameters};
  for (KelmList<char>* const list : lists) {
    list->assign(1);
    (*list)[0].assign();
  }
  s.preview_ratios.assign(1);
  s.preview_ratios[0].assign();
}

namespace {

// Set anew by each call of read_filter_definitions, so has_download_source answers for the latest
// one.
bool last_reading_had_download_source = false;

}  // namespace

bool has_download_source() { return last_reading_had_download_source; }

KelmList<char> read_filter_definitions(bool network, bool silent) {
  Plugin_state& s = state();
  const std::vector<Source> sources = definition_sources(network);
  last_reading_had_download_source = false;
  for (const Source& source : sources)
    if (is_url_source(source.text.c_str())) last_reading_had_download_source = true;
  const int verbosity = get_verbosity_mode(false);

  const unsigned int old_count = get_nbfilters();
  if (s.filter_tree_store) {
    g_object_unref(s.filter_tree_store);
    s.filter_tree_store = nullptr;
  }
  s.definitions_text.assign();
  reset_catalogue();

  // Download pass: a source that cannot be reached keeps its earlier file.
  const bool shows_progress = network && !silent;
  if (shows_progress) {
    update_progress_init(" Nuxa: Update filters...");
    update_progress_pulse();
  }
  KelmList<char> failed;
  if (network)
    for (const Source& source : sources)
      if (is_url_source(source.text.c_str()) && !download_definition_source(source.text.c_str(), silent))
        append_failed_source(failed, source.text.c_str(), source.is_update);
  if (!silent) update_progress_text(" Nuxa: Update filters...");

  std::vector<std::string> texts;
  bool has_update = false;
  for (const Source& source : sources) {
    // A web source is read from its local copy, so a reading without network still finds what an
    // earlier download left.
    const std::string file = is_url_source(source.text.c_str()) ? source_destination(source.text.c_str())
                                                                 : source.text;
    // The exception mode is saved, set to 0 just for the read and put back after the catch block,
    // which a good read and a missing file both reach.
    const unsigned int mode = kelm::exception_mode();
    kelm::_exception_mode(0, true);
    try {
      const std::string bytes = read_file(file.c_str());
      std::string text;
      const bool accepted = definitions_source_text(bytes, source.is_update, text);
      if (accepted && source.is_update) has_update = true;
      // The separator's newline closes an unfinished last line. Its eight underscores bring the
      // level, which is at most 8, back to 0, so the next text starts at the top of the tree.
      if (accepted) texts.push_back(text + separator);
    } catch (KelmException&) {
      if (verbosity >= 4) log_text("\n[nuxa_gimp]./update/ Filter file '%s' not found.\n", file.c_str());
    }
    kelm::_exception_mode(mode, true);
    if (shows_progress) update_progress_pulse();
  }
  if (!has_update) {
    const Kelm<char>& library = nuxa::decompress_standard_library();
    std::string text;
    if (library.data) text.assign(library.data, std::strlen(library.data));
    texts.push_back(text + separator);
  }

  std::string joined;
  for (const std::string& text : texts) {
    for (const char c : text) {
      // Bytes are tested unsigned so that those from 128 up are kept. Tabs, zeros and other
      // control characters become spaces, as a zero would end the text early; "\r\n" becomes "\n".
      const unsigned char u = static_cast<unsigned char>(c);
      if (u == '\r') continue;
      joined += u < 32 && u != '\n' ? ' ' : c;
    }
  }
  s.definitions_text = make_text(joined);

  build_filter_tree(shows_progress ? update_progress_pulse : nullptr);
  const unsigned int n = s.catalogue_size();
  set_nbfilters(n);
  if (shows_progress) {
    update_progress_update(1.0);
    update_progress_end();
  }
  // Parameters and the current filter are addressed by filter index, which may mean another filter
  // once the count differs, so both are reset. With the same count they stay.
  if (n != old_count) {
    reset_filter_parameters();
    set_current_filter(0);
  }
  return failed;
}

//--- #@gui lines ------------------------------------------------------------------

namespace {

// One tree row appended at the end of parent's children (top level when
// parent is null); its iterator in row.
void append_row(GtkTreeStore* store, GtkTreeIter* row, GtkTreeIter* parent, unsigned int index, const char* text,
                const char* key) {
  gtk_tree_store_append(store, row, parent);
  // The columns are filter index (0 for folders), shown text and sort key; compare_sort_keys reads
  // the key from column 2. The -1 ends the argument list.
  gtk_tree_store_set(store, row, 0, index, 1, text, 2, key, -1);
}

std::string clean_name(const char* raw, unsigned int& underscores) {
  std::string name = trim_spaces(raw);
  underscores = 0;
  while (underscores < name.size() && name[underscores] == '_') ++underscores;
  name = trim_spaces(name.substr(underscores));
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  return name;
}

void append_entry_text(KelmList<char>& list, const std::string& text) { list.insert(make_text(text)); }

}  // namespace

// With a null store the catalogue is still filled and just the tree rows are left out.
void parse_definition_lines(GtkTreeStore* store) {
  Plugin_state& s = state();
  s.filters_outside_testing = 0;
  const char* const text = s.definitions_text.data;
  if (!text) return;

  std::string locale = stored_locale().data;
  // The test uses the whole locale, the prefix its first two letters. Lines of this language are
  // read besides the plain "#@gui " lines, not in their place.
  if (!std::strstr(text, ("#@gui_" + locale + " ").c_str())) locale = "en";
  const std::string language_prefix = "#@gui_" + locale.substr(0, 2) + " ";

  // Top-level folders of this reading, parallel to folder_paths (the faves
  // folder, when there is one, has the empty name).
  std::vector<std::string> top_names(s.folder_paths.width, std::string());
  // folders[d] holds the latest row at depth d and may be used where has_folder[d] is true; level
  // is the depth expected for the next line.
  GtkTreeIter folders[8];
  bool has_folder[8] = {};
  int level = 0;
  bool testing = false;

  static const std::size_t line_size = 262144;
  std::vector<char> line(line_size);
  // Each buffer is one larger than its width in the sscanf format below, for the terminating zero;
  // change both together.
  std::vector<char> name(256), command(1024), preview(256), parameters(65534);

  const char* p = text;
  while (*p) {
    while (*p == '\n') ++p;
    if (!*p) break;
    std::size_t length = 0;
    while (p[length] && p[length] != '\n' && length < line_size - 1) ++length;
    for (std::size_t l = 0; l < length; ++l) {
      const unsigned char c = static_cast<unsigned char>(p[l]);
      line[l] = c < 32 || c >= 128 ? ' ' : static_cast<char>(c);
    }
    line[length] = 0;
    // A line longer than 262143 characters is split here, and its rest is read as a line of its
    // own.
    p += length;

    const char* body = nullptr;
    if (!std::strncmp(line.data(), "#@gui ", 6)) body = line.data() + 6;
    else if (!std::strncmp(line.data(), language_prefix.c_str(), language_prefix.size()))
      body = line.data() + language_prefix.size();
    if (!body) continue;

    if (*body == ':') {
      const std::string more = trim_spaces(body + 1);
      // The last filter stays the target even when folders came in between. Before the first
      // filter this is the empty entry 0.
      Kelm<char>& entry = s.filter_parameters[s.filter_parameters.width - 1];
      const std::string joined = entry.data ? std::string(entry.data) + " " + more : more;
      entry = make_text(joined);
      continue;
    }

    // sscanf leaves the fields it does not reach untouched, so without this the texts of an
    // earlier line would remain.
    name[0] = command[0] = preview[0] = parameters[0] = 0;
    // The count n tells the kind of line: 1 is a folder, 2 a filter without preview, 3 adds a
    // preview and 4 parameters. "Blur : cmd, prev(1.5)+, a=1" gives 4, with "prev(1.5)+" in
    // preview and "a=1" in parameters.
    const int n = kelm::locked_sscanf(body, " %255[^:]: %1023[^,]%*c %255[^,]%*c %65533[^\n]", name.data(),
                                      command.data(), preview.data(), parameters.data());
    if (n <= 0) continue;
    unsigned int underscores = 0;
    const std::string cleaned = clean_name(name.data(), underscores);
    // At level 2 one underscore gives 1, and three give -1, which line_level raises to 0. The cap
    // of 7 keeps the index inside folders.
    const int raw_level = std::min(level - static_cast<int>(underscores), 7);
    const int line_level = raw_level >= 1 ? raw_level : 0;
    // A line of underscores alone moves the level and adds no row.
    if (cleaned.empty()) {
      level = line_level;
      continue;
    }
    const bool has_bang = cleaned[0] == '!';
    const std::string shown = has_bang ? cleaned.substr(1) : cleaned;

    if (n == 1) {  // a folder
      const Kelm<char> key = make_sort_key(cleaned.c_str(), true);
      if (raw_level <= 0) {
        if (store) {
          bool found = false;
          for (std::size_t l = 0; l < top_names.size() && !found; ++l) {
            if (top_names[l] != shown) continue;
            found = gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(store), &folders[0],
                                                        s.folder_paths[static_cast<unsigned int>(l)].data) != 0;
          }
          if (!found) {
            append_row(store, &folders[0], nullptr, 0, shown.c_str(), key.data);
            gchar* const path = gtk_tree_model_get_string_from_iter(GTK_TREE_MODEL(store), &folders[0]);
            top_names.push_back(shown);
            append_entry_text(s.folder_paths, path);
            g_free(path);
          }
          has_folder[0] = true;
        }
        testing = strip_markup(cleaned.c_str()) == "Testing";
        level = 1;
      } else {
        if (store) {
          GtkTreeIter* const parent = has_folder[raw_level - 1] ? &folders[raw_level - 1] : nullptr;
          append_row(store, &folders[raw_level], parent, 0, shown.c_str(), key.data);
          has_folder[raw_level] = true;
        }
        level = raw_level + 1;
      }
      continue;
    }

    // A filter.
    const unsigned int index = s.catalogue_size();
    // index was read before these inserts, so it is the place the filter gets. A filter must add
    // one entry to each of the four text lists and to preview_ratios, or the lists would drift
    // apart.
    append_entry_text(s.filter_names, shown);
    append_entry_text(s.filter_commands, trim_spaces(command.data()));
    append_entry_text(s.filter_parameters, trim_spaces(parameters.data()));
    Kelm<double> ratio(1, 2, 1, 1);
    std::string preview_command;
    if (n >= 3) {
      preview_command = trim_spaces(preview.data());
      ratio[0] = -1;
      ratio[1] = 0;
      const std::size_t open = preview_command.find('(');
      if (open != std::string::npos) {
        double value = 0;
        char c = 0;
        const char* const behind = preview_command.c_str() + open + 1;
        int flag = -1;
        // "1.5)+" fits the first pattern and gives flag 1. "1.5)" yields one item there but two in
        // the second, hence flag 0. With no number, or a negative one, the whole text stays the
        // preview command.
        if (kelm::locked_sscanf(behind, "%lf)%c", &value, &c) == 2 && c == '+') {
          flag = 1;
        } else if (kelm::locked_sscanf(behind, "%lf%c", &value, &c) == 2 && c == ')') {
          flag = 0;
        }
        if (flag >= 0 && value >= 0) {
          preview_command.resize(open);
          ratio[0] = value;
          ratio[1] = flag;
        }
      }
    } else {
      preview_command = "_none_";
      ratio[0] = -1;
      ratio[1] = 1;
    }
    append_entry_text(s.filter_preview_commands, preview_command);
    s.preview_ratios.insert(ratio);
    if (store) {
      GtkTreeIter row;
      GtkTreeIter* const parent = raw_level >= 1 && has_folder[raw_level - 1] ? &folders[raw_level - 1] : nullptr;
      const Kelm<char> key = make_sort_key(cleaned.c_str(), false);
      append_row(store, &row, parent, index, shown.c_str(), key.data);
    }
    if (!testing) ++s.filters_outside_testing;
    // A filter leaves the level at its own, so the next line becomes its neighbour, while a folder
    // raises it by one for its contents.
    level = line_level;
  }
}

//--- Sort keys ----------------------------------------------------------------------

Kelm<char> make_sort_key(const char* name, bool is_folder) {
  if (!name || !*name) return make_text("");
  std::string key;
  const char* rest = name;
  // In ASCII "!" comes before "$" and both before digits and letters, so marked names sort ahead
  // of folders, and folders ahead of filters. The folder "<b>Colors</b>" gets the key
  // "$Colors</b>".
  if (*rest == '!') {
    key = "!";
    ++rest;
  } else if (is_folder) {
    key = "$";
  }
  while (rest[0] == '<' && rest[1] && rest[2] == '>') rest += 3;
  return make_text(key + rest);
}

int compare_sort_key_texts(const char* a, const char* b) {
  if (!a) return b ? -1 : 0;
  if (!b) return 1;
  const std::size_t n = std::min(std::strlen(a), std::strlen(b));
  // The loop includes the terminating zero, so "ab" comes before "abc".
  for (std::size_t l = 0; l <= n; ++l) {
    signed char ca = static_cast<signed char>(a[l]), cb = static_cast<signed char>(b[l]);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<signed char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<signed char>(cb - 'A' + 'a');
    if (ca != cb) return ca - cb;
  }
  return 0;
}

gint compare_sort_keys(GtkTreeModel* model, GtkTreeIter* a, GtkTreeIter* b, gpointer) {
  gchar* key_a = nullptr;
  gchar* key_b = nullptr;
  // gtk_tree_model_get hands out a new copy of a string column, so both keys are freed after the
  // comparison.
  gtk_tree_model_get(model, a, 2, &key_a, -1);
  gtk_tree_model_get(model, b, 2, &key_b, -1);
  const int result = compare_sort_key_texts(key_a, key_b);
  g_free(key_a);
  g_free(key_b);
  return result;
}

}  // namespace nuxa_gimp
