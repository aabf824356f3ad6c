// Favourites: the reading of the favourites file into catalogue entries and
// tree rows, and the add, remove and rename operations, each of which
// rewrites the whole file through a temporary file and a rename.
#include "plugin/favourites.h"

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "kelm/core/mutex.h"
#include "nuxa/nuxa.h"
#include "plugin/definitions.h"
#include "plugin/log.h"
#include "plugin/settings.h"
#include "plugin/state.h"
#include "plugin/tree_store.h"
#include "plugin/update.h"

namespace nuxa_gimp {

using namespace kelm_library;

namespace {

// Codes of the characters that cannot stand in a field as they are.
const char code_brace = 25;    // "}"
const char code_newline = 29;  // line feed (values only)

// Longest name, filter name, command or preview command of a line; longest
// value.
const std::size_t part_limit = 255, value_limit = 65533;

Kelm<char> make_text(const std::string& s) {
  return Kelm<char>(s.c_str(), static_cast<unsigned int>(s.size() + 1), 1, 1, 1, false);
}

std::string text_of(const Kelm<char>& text) { return text.data ? std::string(text.data) : std::string(); }

bool verbose() { return get_verbosity_mode(false) >= 4; }

std::string replaced(std::string s, char from, char to) {
  for (char& c : s)
    if (c == from) c = to;
  return s;
}

// A field of a line as it is written: "}" as code 25, and for values also
// line feeds as code 29.
std::string encode_field(const std::string& s, bool is_value) {
  std::string r = replaced(s, '}', code_brace);
  return is_value ? replaced(r, '\n', code_newline) : r;
}

// The next line of the file, whole, after skipping white space and blank
// lines; false at the end of the file.
bool read_line(std::FILE* file, std::string& line) {
  line.clear();
  int c;
  do c = std::fgetc(file);
  while (c != EOF && (c == ' ' || (c >= '\t' && c <= '\r')));
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    line += static_cast<char>(c);
    c = std::fgetc(file);
  }
  return true;
}

// Reads "{" then 1 to limit characters other than "}" then "}" at p; moves p
// behind the closing brace.
bool read_part(const char*& p, std::size_t limit, std::string& part) {
  if (*p != '{') return false;
  const char* q = p + 1;
  std::size_t n = 0;
  while (q[n] && q[n] != '}' && n < limit) ++n;
  if (!n || q[n] != '}') return false;
  part.assign(q, n);
  p = q + n + 1;
  return true;
}

struct Fave_line {
  std::string name, filter, command, preview;
  const char* values = nullptr;  // behind the four parts
};

bool parse_line(const std::string& line, Fave_line& fave) {
  const char* p = line.c_str();
  if (!read_part(p, part_limit, fave.name) || !read_part(p, part_limit, fave.filter) ||
      !read_part(p, part_limit, fave.command) || !read_part(p, part_limit, fave.preview))
    return false;
  fave.values = p;
  return true;
}

// The values behind the four parts: "{}" is an empty value; reading stops at
// the first text that is not a value.
std::vector<std::string> parse_values(const char* p) {
  std::vector<std::string> values;
  std::string value;
  for (;;) {
    if (p[0] == '{' && p[1] == '}') {
      values.emplace_back();
      p += 2;
    } else if (read_part(p, value_limit, value)) {
      values.push_back(replaced(replaced(value, code_brace, '}'), code_newline, '\n'));
    } else {
      break;
    }
  }
  return values;
}

// The five texts of one bullet of the warning note of a fave that matches
// no filter: the other two fields of the last filter that shares the field.
std::vector<std::string> note_bullet(int other, const KelmList<char>& first, const KelmList<char>& second) {
  if (other <= 0) return {"<b>not recognized</b>", "", "", "", ""};
  const unsigned int i = static_cast<unsigned int>(other);
  return {"recognized, associated to <i>", text_of(first[i]), ", ", text_of(second[i]), "</i>"};
}

std::string warning_note(const Fave_line& fave, int same_name, int same_command, int same_preview) {
  const Plugin_state& s = state();
  const std::vector<std::string> n = note_bullet(same_name, s.filter_commands, s.filter_preview_commands),
                                 c = note_bullet(same_command, s.filter_names, s.filter_preview_commands),
                                 p = note_bullet(same_preview, s.filter_names, s.filter_commands);
  const char* const format =
      "note = note{\"<span foreground=\"red\"><b>Warning: </b></span>This fave links to an unreferenced "
      "entry/set of Nuxa commands:\n\n"
      "   - '<span foreground=\"purple\">%s</span>' as the entry name (%s%s%s%s%s).\n\n"
      "   - '<span foreground=\"purple\">%s</span>' as the command to compute the filter (%s%s%s%s%s).\n\n"
      "   - '<span foreground=\"purple\">%s</span>' as the command to preview the filter (%s%s%s%s%s).\"}";
  std::vector<char> buffer(4096 + 3 * 256 + 15 * 1024);
  kelm::locked_snprintf(buffer.data(), buffer.size(), format, fave.filter.c_str(), n[0].c_str(), n[1].c_str(),
                        n[2].c_str(), n[3].c_str(), n[4].c_str(), fave.command.c_str(), c[0].c_str(), c[1].c_str(),
                        c[2].c_str(), c[3].c_str(), c[4].c_str(), fave.preview.c_str(), p[0].c_str(), p[1].c_str(),
                        p[2].c_str(), p[3].c_str(), p[4].c_str());
  return buffer.data();
}

// The longest start of s of at most limit bytes that cuts neither a UTF-8
// sequence nor a character reference ("&...;").
std::string fit(const std::string& s, std::size_t limit) {
  if (s.size() <= limit) return s;
  std::size_t n = limit;
  while (n && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  const std::size_t amp = s.rfind('&', n ? n - 1 : 0);
  if (amp != std::string::npos && amp < n && s.find(';', amp) >= n) n = amp;
  return s.substr(0, n);
}

// Writes the lines (each followed by a line feed) as the new favourites file,
// through a temporary file of the resources folder and a rename; logs and
// returns false when that fails (the old file is then unchanged).
bool write_faves_file(const std::vector<std::string>& lines) {
  const std::string path = faves_file_path();
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const bool ok = replace_file(path, text);
  if (!ok && verbose()) log_text("\n[nuxa_gimp]./error/ Unable to write fave file '%s'.\n", path.c_str());
  return ok;
}

std::vector<std::string> fave_lines() {
  std::vector<std::string> lines;
  const KelmList<char>& l = state().fave_lines;
  for (unsigned int k = 0; k < l.width; ++k) lines.push_back(text_of(l[k]));
  return lines;
}

// The stored parameter values of entry `from` become those of entry `to`
// (values beyond the copied ones are cleared); with from 0, the values of
// `to` are only cleared.
void move_parameter_values(unsigned int from, unsigned int to) {
  unsigned int j = 0;
  if (from)
    for (;; ++j) {
      const Kelm<char> value = get_filter_parameter(from, j);
      if (!*value.data) break;
      set_filter_parameter(to, j, value.data);
    }
  for (;; ++j) {
    const Kelm<char> value = get_filter_parameter(to, j);
    if (!*value.data) break;
    set_filter_parameter(to, j, "");
  }
  set_filter_nbparams(to, from ? get_filter_nbparams(from) : 0);
}

bool is_fave(unsigned int entry) {
  const Plugin_state& s = state();
  return s.first_fave_index > 0 && entry >= static_cast<unsigned int>(s.first_fave_index) &&
         entry < s.catalogue_size() && entry - static_cast<unsigned int>(s.first_fave_index) < s.fave_lines.width;
}

}  // namespace

std::string faves_file_path() {
  char path[1024];
  kelm::locked_snprintf(path, sizeof(path), "%sgui_faves", nuxa::path_rc());
  return path;
}

std::FILE* open_faves_file() { return std::fopen(faves_file_path().c_str(), "rb"); }

void read_faves_file(std::FILE* file) {
  if (!file) return;
  Plugin_state& s = state();
  const std::string path = faves_file_path();
  const unsigned int filters = s.first_fave_index > 0 ? static_cast<unsigned int>(s.first_fave_index) : 1U;
  std::string line;
  for (unsigned int number = 1; read_line(file, line); ++number) {
    Fave_line fave;
    if (!parse_line(line, fave)) {
      if (verbose())
        log_text("\n[nuxa_gimp]./update/ Malformed line %u in fave file '%s': '%s'.\n", number, path.c_str(),
                 line.c_str());
      continue;
    }
    fave.name = replaced(fave.name, code_brace, '}');
    fave.filter = replaced(fave.filter, code_brace, '}');

    // The first filter with the same command and preview command; on the
    // way, the last filter of the same name, command or preview command.
    int matched = 0, same_name = 0, same_command = 0, same_preview = 0;
    for (unsigned int i = 1; i < filters && i < s.catalogue_size(); ++i) {
      const bool command = text_of(s.filter_commands[i]) == fave.command;
      const bool preview = text_of(s.filter_preview_commands[i]) == fave.preview;
      if (command && preview) {
        matched = static_cast<int>(i);
        break;
      }
      if (text_of(s.filter_names[i]) == fave.filter) same_name = static_cast<int>(i);
      if (command) same_command = static_cast<int>(i);
      if (preview) same_preview = static_cast<int>(i);
    }

    const unsigned int index = s.catalogue_size();
    s.fave_lines.insert(make_text(line));
    s.filter_names.insert(make_text(fave.name));
    if (matched) {
      const unsigned int m = static_cast<unsigned int>(matched);
      s.filter_commands.insert(Kelm<char>(s.filter_commands[m]));
      s.filter_preview_commands.insert(Kelm<char>(s.filter_preview_commands[m]));
      s.filter_parameters.insert(Kelm<char>(s.filter_parameters[m]));
      s.preview_ratios.insert(Kelm<double>(s.preview_ratios[m]));
      const std::vector<std::string> values = parse_values(fave.values);
      for (std::size_t j = 0; j < values.size(); ++j)
        set_fave_parameter(index, static_cast<unsigned int>(j), values[j].c_str());
      set_filter_nbparams(index, static_cast<unsigned int>(values.size()));
    } else {
      s.filter_commands.insert(make_text("_none_"));
      s.filter_preview_commands.insert(make_text("_none_"));
      s.filter_parameters.insert(make_text(warning_note(fave, same_name, same_command, same_preview)));
      Kelm<double> ratio(1, 2, 1, 1);
      ratio[0] = ratio[1] = 0;
      s.preview_ratios.insert(ratio);
      set_filter_nbparams(index, 0);
    }
    if (s.filter_tree_store) {
      GtkTreeIter row;
      const Kelm<char> key = make_sort_key(fave.name.c_str(), false);
      gtk_tree_store_append(s.filter_tree_store, &row, &s.faves_folder_row);
      gtk_tree_store_set(s.filter_tree_store, &row, tree_column_index, index, tree_column_text, fave.name.c_str(),
                         tree_column_key, key.data, -1);
    }
  }
  std::fclose(file);
}

bool add_fave(unsigned int entry) {
  Plugin_state& s = state();
  if (!entry || entry >= s.catalogue_size()) return false;
  const std::string entry_name = text_of(s.filter_names[entry]);

  // A name ending with a counter " (n)" continues that counter.
  std::string base = entry_name.substr(0, part_limit);
  unsigned int counter = 0;
  const std::size_t blank = base.rfind(' ');
  if (blank != std::string::npos && blank > 0) {
    unsigned int number = 0;
    char c1 = 0, c2 = 0;
    if (kelm::locked_sscanf(base.c_str() + blank + 1, "(%u%c%c", &number, &c1, &c2) == 2 && c1 == ')') {
      base.resize(blank);
      counter = number;
    }
  }
  std::string name = fit(base, part_limit);
  std::vector<std::string> lines = fave_lines();
  for (unsigned int k = 0; k < lines.size(); ++k) {
    const unsigned int fave = static_cast<unsigned int>(s.first_fave_index) + k;
    if (fave < s.catalogue_size() && name == text_of(s.filter_names[fave])) {
      ++counter;
      const std::string suffix = " (" + std::to_string(counter) + ")";
      name = fit(base, part_limit - suffix.size()) + suffix;
    }
  }

  std::string line = "{" + encode_field(name, false) + "}{" + encode_field(fit(entry_name, part_limit), false) +
                     "}{" + text_of(s.filter_commands[entry]) + "}{" + text_of(s.filter_preview_commands[entry]) +
                     "}";
  const unsigned int count = get_filter_nbparams(entry);
  for (unsigned int j = 0; j < count; ++j)
    line += "{" + encode_field(text_of(get_filter_parameter(entry, j)), true) + "}";
  lines.push_back(line);
  if (!write_faves_file(lines)) return false;
  // The new fave is the last entry, with the entry's values; the others keep
  // their indices and values (the reading clears them only when the number
  // of entries is not the one expected).
  const unsigned int n = s.catalogue_size();
  move_parameter_values(entry, n);
  set_nbfilters(n + 1);
  read_filter_definitions(false, false);
  return true;
}

bool remove_fave(unsigned int entry) {
  if (!is_fave(entry)) return false;
  const Plugin_state& s = state();
  std::vector<std::string> lines = fave_lines();
  if (lines.size() == 1) {
    if (std::remove(faves_file_path().c_str()) && errno != ENOENT) {
      if (verbose()) log_text("\n[nuxa_gimp]./error/ Unable to write fave file '%s'.\n", faves_file_path().c_str());
      return false;
    }
  } else {
    lines.erase(lines.begin() + (entry - static_cast<unsigned int>(s.first_fave_index)));
    if (!write_faves_file(lines)) return false;
  }
  // The entries after the removed fave move down by one, with their values.
  const unsigned int n = s.catalogue_size();
  for (unsigned int k = entry + 1; k < n; ++k) move_parameter_values(k, k - 1);
  move_parameter_values(0, n - 1);
  set_nbfilters(n - 1);
  read_filter_definitions(false, false);
  return true;
}

namespace {

std::string escaped_name(const char* text) {
  if (!text) return std::string();
  gchar* const escaped = g_markup_escape_text(text, -1);
  const std::string name = escaped ? escaped : "";
  g_free(escaped);
  return fit(name, part_limit);
}

}  // namespace

bool rename_fave_would_change(unsigned int entry, const char* text) {
  return is_fave(entry) && !escaped_name(text).empty();
}

bool rename_fave(unsigned int entry, const char* text) {
  if (!rename_fave_would_change(entry, text)) return false;
  const Plugin_state& s = state();
  std::vector<std::string> lines = fave_lines();
  std::string& line = lines[entry - static_cast<unsigned int>(s.first_fave_index)];
  const std::size_t brace = line.find('}');
  line = "{" + encode_field(escaped_name(text), false) + (brace == std::string::npos ? "}" : line.substr(brace));
  if (!write_faves_file(lines)) return false;
  read_filter_definitions(false, false);
  return true;
}


}  // namespace nuxa_gimp
