// Writes docs/filters.md, the users' list of the dialog's filters, from the
// #@gui entries of the script library (nuxa/library/*.nx, read in name order
// as the library is joined) and docs/filter_descriptions.txt (the
// introduction, the closing note and one description per command): the
// folders in the dialog's order, each filter with its command and its
// parameters (kind, default, range or choices), notes and links. With
// --check it compares the file with what it would write instead, and fails
// when they differ, saying how to regenerate it.
//
//   filters_doc [--check] <library folder> <descriptions file> <filters.md>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tools/library_entries.h"

namespace {

using library_entries::Declaration;
using library_entries::Entry;
using library_entries::split_commas;
using library_entries::trim;

const char* const regenerate = "cmake --build build --target filters_doc";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "filters_doc: cannot read '%s'\n", path.c_str());
    std::exit(2);
  }
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A code point as UTF-8.
std::string utf8(unsigned long c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | c >> 6);
    s += static_cast<char>(0x80 | (c & 63));
  } else {
    s += static_cast<char>(0xE0 | c >> 12);
    s += static_cast<char>(0x80 | (c >> 6 & 63));
    s += static_cast<char>(0x80 | (c & 63));
  }
  return s;
}

// Markup as plain text: tags dropped, named and numeric entities written
// out.
std::string plain(const std::string& markup) {
  std::string numeric;
  for (std::size_t l = 0; l < markup.size(); ++l) {
    if (markup.compare(l, 2, "&#") == 0) {
      const std::size_t end = markup.find(';', l);
      if (end != std::string::npos && end > l + 2) {
        numeric += utf8(std::strtoul(markup.c_str() + l + 2, nullptr, 10));
        l = end;
        continue;
      }
    }
    numeric += markup[l];
  }
  return trim(library_entries::plain_text(numeric));
}

std::string unquote(std::string s) {
  s = trim(s);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

// Text for a table cell: pipes escaped, line ends as blanks.
std::string cell(std::string s) {
  std::string r;
  for (const char c : s) {
    if (c == '|') r += "\\|";
    else if (c == '\n' || c == '\r') r += ' ';
    else r += c;
  }
  return r;
}

// --- Descriptions -----------------------------------------------------------------

struct Texts {
  std::string introduction, closing;
  std::map<std::string, std::string> descriptions;
};

Texts read_texts(const std::string& path) {
  Texts t;
  std::istringstream in(read_file(path));
  std::string line, section;
  while (std::getline(in, line)) {
    if (section.empty() && (line.empty() || line[0] == '#')) continue;
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    if (section == "introduction") t.introduction += (t.introduction.empty() ? "" : "\n") + line;
    else if (section == "closing") t.closing += (t.closing.empty() ? "" : "\n") + line;
    else if (section == "descriptions" && !trim(line).empty()) {
      const std::size_t space = line.find(' ');
      t.descriptions[line.substr(0, space)] = space == std::string::npos ? "" : trim(line.substr(space + 1));
    }
  }
  return t;
}

// --- Parameters -----------------------------------------------------------------

struct Parameter {
  std::string name, kind, value, values;  // values: the range or the choices
};

std::vector<std::string> numbers(const std::string& arguments, std::size_t count) {
  std::vector<std::string> v = split_commas(arguments);
  v.resize(count);
  return v;
}

// A declaration as a row of the table; false for those that hold no value
// to set (notes, links, separators, hidden values, unknown kinds).
bool parameter_of(const Declaration& d, Parameter& p) {
  p.name = plain(unquote(d.name));
  const std::string& a = d.arguments;
  if (d.type == "float" || d.type == "int") {
    std::vector<std::string> n = numbers(a, 3);
    if (n[0].empty()) n[0] = "0";
    if (n[1].empty()) n[1] = "0";
    if (n[2].empty()) n[2] = "100";
    p.kind = d.type == "int" ? "whole number" : "number";
    p.value = n[0];
    p.values = n[1] + " to " + n[2];
  } else if (d.type == "bool") {
    const std::string v = unquote(a);
    std::string lower = v;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    p.kind = "switch";
    p.value = v.empty() || v == "0" || lower == "false" ? "off" : "on";
    p.values = "on, off";
  } else if (d.type == "choice") {
    std::vector<std::string> items = split_commas(a);
    unsigned int index = 0;
    if (!items.empty() && !items[0].empty() && std::isdigit(static_cast<unsigned char>(items[0][0]))) {
      index = static_cast<unsigned int>(std::strtoul(items[0].c_str(), nullptr, 10));
      items.erase(items.begin());
    }
    for (std::string& i : items) i = plain(unquote(i));
    p.kind = "choice";
    p.value = index < items.size() ? items[index] : "";
    for (std::size_t l = 0; l < items.size(); ++l) p.values += (l ? ", " : "") + items[l];
  } else if (d.type == "color") {
    const std::vector<std::string> n = split_commas(a);
    p.kind = "colour";
    for (std::size_t l = 0; l < n.size(); ++l) p.value += (l ? ", " : "") + n[l];
    p.values = n.size() >= 4 ? "red, green, blue, alpha (0 to 255)" : "red, green, blue (0 to 255)";
  } else if (d.type == "text") {
    std::string t = a;
    bool is_multiline = false;
    const std::size_t comma = t.find(',');
    if (comma != std::string::npos && !t.empty() && std::isdigit(static_cast<unsigned char>(t[0]))) {
      is_multiline = trim(t.substr(0, comma)) == "1";
      t = t.substr(comma + 1);
    }
    p.kind = is_multiline ? "text (lines)" : "text";
    p.value = unquote(t);
  } else if (d.type == "file" || d.type == "filein" || d.type == "fileout" || d.type == "folder") {
    p.kind = d.type == "folder" ? "folder" : "file";
    p.value = unquote(a);
  } else if (d.type == "button") {
    p.kind = "button";
  } else {
    return false;
  }
  return true;
}

// A link declaration's label and address.
bool link_of(const Declaration& d, std::string& label, std::string& address) {
  std::vector<std::string> f = split_commas(d.arguments);
  if (!f.empty() && !f[0].empty() && (std::isdigit(static_cast<unsigned char>(f[0][0])) || f[0][0] == '.'))
    f.erase(f.begin());
  if (f.empty()) return false;
  label = plain(unquote(f[0]));
  address = unquote(f.size() > 1 ? f[1] : f[0]);
  return !address.empty();
}

void write_filter(std::ostringstream& out, const Entry& e, const Texts& texts) {
  out << "### " << plain(e.name) << "\n\n`" << e.command << "`";
  const auto d = texts.descriptions.find(e.command);
  if (d != texts.descriptions.end() && !d->second.empty()) out << ": " << d->second;
  out << "\n\n";
  std::vector<Parameter> rows;
  std::vector<std::string> notes, links;
  for (const Declaration& decl : e.declarations) {
    Parameter p;
    std::string label, address;
    if (parameter_of(decl, p)) rows.push_back(p);
    else if (decl.type == "note") notes.push_back(plain(unquote(decl.arguments)));
    else if (decl.type == "link" && link_of(decl, label, address)) links.push_back("[" + label + "](" + address + ")");
  }
  if (rows.empty()) {
    out << "No parameters.\n\n";
  } else {
    out << "| Parameter | Kind | Default | Range or choices |\n|---|---|---|---|\n";
    for (const Parameter& p : rows)
      out << "| " << cell(p.name) << " | " << p.kind << " | " << cell(p.value) << " | " << cell(p.values) << " |\n";
    out << "\n";
  }
  for (const std::string& n : notes)
    if (!n.empty()) out << n << "\n\n";
  if (!links.empty()) {
    out << "See also:";
    for (std::size_t l = 0; l < links.size(); ++l) out << (l ? ", " : " ") << links[l];
    out << ".\n\n";
  }
}

// --- The tree ---------------------------------------------------------------------

// The dialog's sort key of a name: leading tags of three characters (<b>)
// passed over, letters compared without case.
std::string sort_key(const std::string& name) {
  std::string rest = name;
  while (rest.size() >= 3 && rest[0] == '<' && rest[2] == '>') rest = rest.substr(3);
  std::transform(rest.begin(), rest.end(), rest.begin(), [](unsigned char c) { return std::tolower(c); });
  return rest;
}

struct Folder {
  std::string name;  // as written
  std::vector<std::unique_ptr<Folder>> folders;
  std::vector<const Entry*> filters;
  Folder* child(const std::string& n) {
    for (auto& f : folders)
      if (plain(f->name) == plain(n)) return f.get();
    folders.emplace_back(new Folder{ n, {}, {} });
    return folders.back().get();
  }
  std::size_t count() const {
    std::size_t n = filters.size();
    for (const auto& f : folders) n += f->count();
    return n;
  }
  void sort() {
    std::stable_sort(folders.begin(), folders.end(), [](const std::unique_ptr<Folder>& a,
                                                        const std::unique_ptr<Folder>& b) {
      return sort_key(a->name) < sort_key(b->name);
    });
    std::stable_sort(filters.begin(), filters.end(),
                     [](const Entry* a, const Entry* b) { return sort_key(a->name) < sort_key(b->name); });
    for (auto& f : folders) f->sort();
  }
};

void write_folder(std::ostringstream& out, const Folder& f, const std::string& path, const Texts& texts) {
  if (!f.filters.empty()) {
    out << "## " << path << "\n\n";
    for (const Entry* e : f.filters) write_filter(out, *e, texts);
  }
  for (const auto& sub : f.folders) write_folder(out, *sub, path + " / " + plain(sub->name), texts);
}

void write_contents(std::ostringstream& out, const Folder& f, const std::string& indent) {
  for (const auto& sub : f.folders) {
    out << indent << "- " << plain(sub->name) << " (" << sub->count() << ")\n";
    write_contents(out, *sub, indent + "  ");
  }
}

std::string document(const std::string& library, const Texts& texts, std::vector<Entry>& entries) {
  std::vector<std::filesystem::path> sources;
  for (const auto& p : std::filesystem::directory_iterator(library))
    if (p.path().extension() == ".nx") sources.push_back(p.path());
  std::sort(sources.begin(), sources.end());
  std::string text;
  for (const auto& p : sources) text += read_file(p.string()) + "\n";
  entries = library_entries::parse_entries(text.c_str());
  Folder root;
  for (const Entry& e : entries) {
    Folder* f = &root;
    for (const std::string& n : e.folders) f = f->child(n);
    f->filters.push_back(&e);
  }
  root.sort();
  std::ostringstream out;
  out << "# Filters\n\n<!-- Written by tools/filters_doc.cpp from the #@gui entries of nuxa/library/*.nx and "
         "docs/filter_descriptions.txt; do not edit it by hand. Regenerate it with: "
      << regenerate << " -->\n\n"
      << texts.introduction
      << "\n\nEach filter below gives its command and its parameters in the order of the dialog: a number or a "
         "whole number (a slider between the two ends of its range), a switch, a choice among named items, a colour "
         "(0 to 255 a channel), a text, a file or a folder, or a button. The folders, with the number of filters in "
         "each:\n\n";
  write_contents(out, root, "");
  out << "\n";
  for (const Entry* e : root.filters) write_filter(out, *e, texts);
  for (const auto& f : root.folders) write_folder(out, *f, plain(f->name), texts);
  out << texts.closing << "\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  int a = 1;
  const bool is_check = argc > 1 && std::string(argv[1]) == "--check";
  if (is_check) ++a;
  if (argc - a != 3) {
    std::fprintf(stderr, "usage: filters_doc [--check] <library folder> <descriptions file> <filters.md>\n");
    return 2;
  }
  const Texts texts = read_texts(argv[a + 1]);
  std::vector<Entry> entries;
  const std::string doc = document(argv[a], texts, entries);
  std::map<std::string, bool> used;
  for (const Entry& e : entries) {
    used[e.command] = true;
    if (!texts.descriptions.count(e.command))
      std::fprintf(stderr, "filters_doc: no description for '%s' (%s) in %s\n", e.command.c_str(),
                   plain(e.name).c_str(), argv[a + 1]);
  }
  for (const auto& d : texts.descriptions)
    if (!used.count(d.first))
      std::fprintf(stderr, "filters_doc: %s describes '%s', which no entry has\n", argv[a + 1], d.first.c_str());
  const std::string target = argv[a + 2];
  if (is_check) {
    std::ifstream in(target, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    if (s.str() == doc) return 0;
    // The first line that differs.
    std::istringstream want(doc), have(s.str());
    std::string w, h;
    unsigned int line = 1;
    while (std::getline(want, w) && std::getline(have, h) && w == h) ++line;
    std::fprintf(stderr,
                 "filters_doc: %s differs from the #@gui entries from line %u on\n  written: %s\n  entries: %s\n"
                 "Regenerate it with: %s\n",
                 target.c_str(), line, h.c_str(), w.c_str(), regenerate);
    return 1;
  }
  std::ofstream out(target + ".tmp", std::ios::binary);
  out << doc;
  out.close();
  if (!out || std::rename((target + ".tmp").c_str(), target.c_str())) {
    std::fprintf(stderr, "filters_doc: cannot write '%s'\n", target.c_str());
    return 2;
  }
  std::printf("filters_doc: wrote %s (%zu filters)\n", target.c_str(), entries.size());
  return 0;
}
