// The filters of a definitions text as the dialog reads them: #@gui entry
// lines, continuation lines and parameter declarations, the folder each
// entry sits in, and the values the dialog stores for a filter's
// parameters at their default, lowest or highest settings. Shared by the
// library filter tests and the contact-sheet tool.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace library_entries {

struct Declaration {
  std::string name, type, arguments;  // type in lower case, without the no-preview mark
};

struct Entry {
  std::string name, command, preview, parameters;
  std::string preview_rule;  // what stands in brackets after the preview command ("0", "1"...), empty when nothing
  std::vector<std::string> folders;  // the folder path, top-level folder first (names as written)
  std::vector<Declaration> declarations;
  bool is_whole = false;  // the declarations take the whole parameter text
};

inline std::string trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Parameter declarations: name '=' type, then arguments in (), [] or {},
// each followed by one separator character. is_whole tells whether the scan
// read the text to its end.
inline std::vector<Declaration> parse_declarations(const std::string& text, bool* is_whole = nullptr) {
  std::vector<Declaration> result;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t eq = text.find('=', pos);
    if (eq == std::string::npos) break;
    std::size_t t = eq + 1;
    while (t < text.size() && (std::isalpha(static_cast<unsigned char>(text[t])) || text[t] == ' ' || text[t] == '_'))
      ++t;
    if (t >= text.size()) break;
    const char open = text[t], close = open == '(' ? ')' : open == '[' ? ']' : open == '{' ? '}' : 0;
    if (!close) break;
    const std::size_t end = text.find(close, t + 1);
    if (end == std::string::npos) break;
    Declaration d;
    d.name = trim(text.substr(pos, eq - pos));
    std::string type;
    for (std::size_t l = eq + 1; l < t; ++l)
      if (text[l] != ' ') type += static_cast<char>(std::tolower(static_cast<unsigned char>(text[l])));
    if (!type.empty() && type[0] == '_') type.erase(0, 1);
    d.type = type;
    d.arguments = trim(text.substr(t + 1, end - t - 1));
    result.push_back(d);
    pos = end + 2;
  }
  if (is_whole) *is_whole = pos >= text.size();
  return result;
}

// The #@gui entries of a definitions text (lines of any language but
// localized ones), with the folder path of each: a name line without a
// command is a folder, its leading underscores climbing levels as in the
// dialog's tree.
inline std::vector<Entry> parse_entries(const char* text) {
  std::vector<Entry> entries;
  std::vector<std::string> folders;  // the open folder of each level
  std::size_t level = 0;             // the level the next line starts from
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 6, "#@gui ") != 0) continue;
    const std::string body = line.substr(6);
    if (!body.empty() && body[0] == ':') {
      if (!entries.empty()) entries.back().parameters += " " + trim(body.substr(1));
      continue;
    }
    char name[256] = {0}, command[1024] = {0}, preview[256] = {0};
    static char parameters[65534];
    parameters[0] = 0;
    const int n = std::sscanf(body.c_str(), " %255[^:]: %1023[^,]%*c %255[^,]%*c %65533[^\n]", name, command, preview,
                              parameters);
    if (n < 1) continue;
    std::string folder_name = trim(name);
    std::size_t climbs = 0;
    while (climbs < folder_name.size() && folder_name[climbs] == '_') ++climbs;
    folder_name = trim(folder_name.substr(climbs));
    const long raw = std::min(static_cast<long>(level) - static_cast<long>(climbs), 7L);
    const std::size_t line_level = raw > 0 ? static_cast<std::size_t>(raw) : 0;
    if (n < 2) {
      if (folder_name.empty()) {
        level = line_level;
      } else {
        folders.resize(line_level);
        folders.push_back(folder_name);
        level = line_level + 1;
      }
      continue;
    }
    Entry e;
    e.name = folder_name;
    e.command = trim(command);
    e.preview = trim(preview);
    const std::size_t p = e.preview.find('(');
    if (p != std::string::npos) {
      const std::size_t q = e.preview.find(')', p);
      e.preview_rule = e.preview.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1);
      e.preview.erase(p);
    }
    e.parameters = trim(parameters);
    e.folders.assign(folders.begin(), folders.begin() + static_cast<long>(std::min(line_level, folders.size())));
    level = line_level;
    entries.push_back(e);
  }
  for (Entry& e : entries) e.declarations = parse_declarations(e.parameters, &e.is_whole);
  return entries;
}

// The UTF-8 bytes of a character.
inline void append_utf8(std::string& r, unsigned long code) {
  if (code < 0x80) {
    r += static_cast<char>(code);
  } else if (code < 0x800) {
    r += static_cast<char>(0xC0 | (code >> 6));
    r += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    r += static_cast<char>(0xE0 | (code >> 12));
    r += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    r += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    r += static_cast<char>(0xF0 | (code >> 18));
    r += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    r += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    r += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// A name as plain text, in UTF-8, as the dialog shows it: markup tags
// dropped, the entities &amp;, &lt;, &gt;, &quot; and &apos; and the
// character references &#233; and &#xE9; written out.
inline std::string plain_text(const std::string& markup) {
  std::string r;
  for (std::size_t l = 0; l < markup.size(); ++l) {
    if (markup[l] == '<') {
      const std::size_t e = markup.find('>', l);
      if (e == std::string::npos) break;
      l = e;
    } else if (markup[l] == '&') {
      static const char* const entities[][2] = {
          {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
      bool found = false;
      for (const auto& k : entities)
        if (markup.compare(l, std::string(k[0]).size(), k[0]) == 0) {
          r += k[1];
          l += std::string(k[0]).size() - 1;
          found = true;
          break;
        }
      const std::size_t end = markup.find(';', l);
      if (!found && markup.compare(l, 2, "&#") == 0 && end != std::string::npos && end > l + 2) {
        const bool hex = markup[l + 2] == 'x' || markup[l + 2] == 'X';
        const std::string digits = markup.substr(l + (hex ? 3 : 2), end - l - (hex ? 3 : 2));
        const bool valid = !digits.empty() && digits.size() <= 6 &&
                           digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") == std::string::npos;
        const unsigned long code = valid ? std::stoul(digits, nullptr, hex ? 16 : 10) : 0;
        if (code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
          append_utf8(r, code);
          l = end;
          found = true;
        }
      }
      if (!found) r += '&';
    } else {
      r += markup[l];
    }
  }
  return r;
}

inline std::vector<std::string> split_commas(const std::string& s) {
  std::vector<std::string> v;
  std::string field;
  std::istringstream in(s);
  while (std::getline(in, field, ',')) v.push_back(trim(field));
  return v;
}

enum Setting { defaults, lowest, highest };

// Does a declaration of this type bear a value (the others are notes, links,
// separators and unknown kinds, which the dialog does not pass)?
inline bool bears_value(const std::string& type) {
  static const char* const kinds[] = {"float", "int",    "bool",  "button", "choice", "text",
                                      "file",  "filein", "fileout", "folder", "color", "value"};
  for (const char* k : kinds)
    if (type == k) return true;
  return false;
}

// The number of options of a choice of these arguments, and its default
// (the leading number, 0 when there is none).
inline unsigned int choice_count(const std::vector<std::string>& arguments, unsigned int& index) {
  index = 0;
  const bool has_index = !arguments.empty() && std::sscanf(arguments[0].c_str(), "%u", &index) == 1;
  return static_cast<unsigned int>(arguments.size()) - (has_index ? 1 : 0);
}

// The values the dialog stores for a filter's parameters, for one setting;
// nothing for declarations that bear no value.
inline std::vector<std::string> parameter_values(const Entry& e, Setting setting) {
  std::vector<std::string> values;
  for (const Declaration& d : e.declarations) {
    const std::vector<std::string> a = split_commas(d.arguments);
    char buffer[64];
    if (d.type == "float" || d.type == "int") {
      double v = 0, lo = 0, hi = 100;
      std::sscanf(d.arguments.c_str(), "%lf%*c%lf%*c%lf", &v, &lo, &hi);
      const double x = setting == defaults ? v : setting == lowest ? lo : hi;
      if (d.type == "int") std::snprintf(buffer, sizeof(buffer), "%d", static_cast<int>(std::floor(x + 0.5)));
      else std::snprintf(buffer, sizeof(buffer), "%g", x);
      values.push_back(buffer);
    } else if (d.type == "bool") {
      const std::string t = a.empty() ? std::string() : a[0];
      const bool on = !(t.empty() || t == "0" || t == "false" || t == "FALSE");
      values.push_back((setting == defaults ? on : setting == highest) ? "1" : "0");
    } else if (d.type == "button") {
      values.push_back(setting == highest ? "1" : "0");
    } else if (d.type == "choice") {
      unsigned int index = 0;
      const unsigned int count = choice_count(a, index);
      values.push_back(std::to_string(setting == defaults ? index : setting == lowest ? 0 : count - 1));
    } else if (d.type == "text") {
      int number = 0;
      char c = 0;
      std::string t = d.arguments;
      if (std::sscanf(t.c_str(), "%d%c", &number, &c) == 2 && c == ',') t = t.substr(t.find(',') + 1);
      t = trim(t);
      if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
      values.push_back(setting == lowest ? "\"\"" : "\"" + t + "\"");
    } else if (d.type == "file" || d.type == "filein" || d.type == "fileout" || d.type == "folder") {
      values.push_back("\"\"");
    } else if (d.type == "color") {
      std::string v;
      for (std::size_t l = 0; l < a.size(); ++l)
        v += (l ? "," : "") + (setting == defaults ? a[l] : setting == lowest ? std::string("0") : std::string("255"));
      values.push_back(v);
    } else if (d.type == "value") {
      values.push_back(d.arguments);
    }
  }
  return values;
}

// The command line the dialog runs: the quiet prefix, the command and its
// values separated by commas.
inline std::string command_line(const std::string& command, const std::vector<std::string>& values) {
  std::string line = "v -99 " + command;
  for (std::size_t l = 0; l < values.size(); ++l) line += (l ? "," : " ") + values[l];
  return line;
}

// The environment prefix of a run in the dialog: one active layer in
// place, at a preview size of 293.
inline const char* environment() {
  return "v - _host=gimp_gtk _input_layers=1 _output_mode=0 _output_messages=0 _preview_mode=0 _preview_width=293 "
         "_preview_height=293 ";
}

}  // namespace library_entries
