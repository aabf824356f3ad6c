// Variable assignment items: a=1, _width+=2, x<<=1, r,g,b=0,128,255. An item
// that does not have the form of an assignment is left to the input.
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/mutex.h"
#include "nuxa/commands/command.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

// Recognises an item as a variable assignment, splits it into names, operator and values, and
// stores them through the interpreter. The text is split at its first '=', and the characters just
// before it decide the operator. A comma ahead of that sign selects the multiple form. Returning
// false means that no variable was changed, because every check comes before the first store.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_name(const std::string& s) {
  if (s.empty() || s.size() > 255 || (s[0] >= '0' && s[0] <= '9')) return false;
  for (const char c : s)
    if (!is_name_char(c)) return false;
  return true;
}

// A text of at most 80 characters: a longer one as its first 75 and "(...)".
std::string cut_name(const std::string& s) { return s.size() <= 80 ? s : s.substr(0, 75) + "(...)"; }

}  // namespace

bool assign_variables(Command& c) {
  const std::string& item = c.rest;
  if (item.empty()) return false;
  const char first = item[0];
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_')) return false;
  // Later '=' signs belong to the value: a=b=c stores "b=c" in a.
  const std::size_t e = item.find('=');
  if (e == std::string::npos) return false;

  char op = '=';
  std::size_t s = e;
  // Shifts are tested first and need both characters. In x<<=1, e is 3, so op is '<' and the name
  // ends at s = 1. With x<=1 the operator stays '=' and the name "x<" is refused below.
  if (e >= 2 && ((item[e - 1] == '<' && item[e - 2] == '<') || (item[e - 1] == '>' && item[e - 2] == '>'))) {
    op = item[e - 1];
    s = e - 2;
  } else if (e >= 1 && std::strchr("+-*/%&|^.", item[e - 1])) {
    op = item[e - 1];
    s = e - 1;
  }
  nuxa& nx = c.interpreter;
  const bool is_messages = c.are_messages_on();
  const std::string value_text = item.substr(e + 1);

  // A comma after the sign is part of the value, so a=1,2 stores "1,2". With no comma, find
  // returns npos, which also passes this test.
  if (item.find(',') >= e) {
    // Single assignment.
    const std::string name = item.substr(0, s);
    if (!is_name(name)) return false;
    const char* const stored = nx.assign_variable(name.c_str(), value_text.c_str(), op, c.run.scope_sizes);
    if (is_messages) {
      const char* const scope = name[0] == '_' ? "global" : "local";
      const std::string shown_name = cut_name(name);
      // Copied because shown() is called again below for the new value and reuses its buffer.
      const std::string shown_value = c.shown(value_text.c_str());
      if (op == '=') {
        c.print("Set %s variable '%s=%s'.", scope, shown_name.c_str(), shown_value.c_str());
      } else {
        const std::string new_value = stored;
        if (op == '<' || op == '>')
          c.print("Update %s variable '%s%c%c=%s'->'%s'.", scope, shown_name.c_str(), op, op, shown_value.c_str(),
                  c.shown(new_value.c_str()));
        else
          c.print("Update %s variable '%s%c=%s'->'%s'.", scope, shown_name.c_str(), op, shown_value.c_str(),
                  c.shown(new_value.c_str()));
      }
    }
    return true;
  }

  // Multiple assignment.
  std::vector<std::string> names, values;
  for (std::size_t start = 0;;) {
    const std::size_t comma = item.find(',', start);
    // For r,g,b=0,128,255, s is 5: the commas at 1 and 3 separate names, and the one at 7 lies in
    // the values, so the last name ends at s.
    const std::size_t end = comma < s ? comma : s;
    const std::string piece = item.substr(start, end - start);
    if (!is_name(piece)) return false;
    names.push_back(piece);
    if (comma >= s) break;
    start = comma + 1;
  }
  for (std::size_t start = 0;;) {
    const std::size_t comma = value_text.find(',', start);
    // Empty pieces are kept: "1," gives "1" and an empty value.
    values.push_back(value_text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // One value serves all the names, as in a,b,c=0; otherwise the counts must match.
  if (values.size() != names.size() && values.size() != 1) return false;

  std::string list;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string& value = values.size() == 1 ? values[0] : values[k];
    const char* const stored = nx.assign_variable(names[k].c_str(), value.c_str(), op, c.run.scope_sizes);
    if (!is_messages) continue;
    char piece[1024];
    // Cut to 80 characters each, the three texts fit easily in piece.
    const std::string n = cut_name(names[k]), v = cut_name(value), r = cut_name(stored);
    if (op == '=')
      kelm::locked_snprintf(piece, sizeof(piece), "'%s=%s', ", n.c_str(), v.c_str());
    else if (op == '<' || op == '>')
      kelm::locked_snprintf(piece, sizeof(piece), "'%s%c%c=%s'->'%s', ", n.c_str(), op, op, v.c_str(), r.c_str());
    else
      kelm::locked_snprintf(piece, sizeof(piece), "'%s%c=%s'->'%s', ", n.c_str(), op, v.c_str(), r.c_str());
    list += piece;
  }
  if (is_messages) {
    // Drops the ", " after the last entry.
    if (list.size() >= 2) list.resize(list.size() - 2);
    c.print("%s multiple variables %s.", op == '=' ? "Set" : "Update", c.shown(list.c_str()));
  }
  return true;
}

}  // namespace nuxa_commands
