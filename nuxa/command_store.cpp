// The command store: 128 hash slots of sorted command names with their
// bodies and has-arguments flags, and the import of definition texts and
// files (comments, continuations, debug-information markers).
#include <cmath>
#include <cstring>
#include <string>

#include "kelm/core/mutex.h"
#include "nuxa/nuxa.h"

using namespace kelm_library;

// Keeps commands in hash slots and fills them from definition texts. A name's hash picks the slot,
// and a binary search finds its position there, which is the same in the lists of names, bodies
// and argument flags. import_commands() cleans a text line by line, reserves a place at each
// definition, gathers the body and writes it when the next definition or the end arrives. The file
// overload reduces its input to such a text first. The import holds the store's mutex, while the
// lookup and storing helpers take no lock themselves.
unsigned int nuxa::command_hash(const char* name) {
  if (!name) return 0;
  unsigned int h = 0;
  for (const char* p = name; *p; ++p) h = h * 31 + static_cast<unsigned int>(static_cast<int>(*p));
  // Keeps the low 7 bits, a slot from 0 to 127: "ab" gives 97 * 31 + 98 = 3105, hence slot 33.
  return h & 127;
}

// Tries the characters after each '$' in turn, so "$$1" matches at its second '$'. "$2", "$-1",
// "${3}", "${^}" and "$#" count as arguments; "$0" and "$name" do not. Later characters are read
// only once the earlier ones are known not to end the text.
bool nuxa::command_has_arguments_in(const char* body) {
  if (!body) return false;
  for (const char* p = std::strchr(body, '$'); p; p = std::strchr(p + 1, '$')) {
    const char c = p[1], d = c ? p[2] : 0;
    if (c == '#' || c == '*' || c == '=' || (c >= '1' && c <= '9')) return true;
    if (c == '-' && d >= '1' && d <= '9') return true;
    if (c == '{' && ((d >= '1' && d <= '9') || d == '^')) return true;
    if (c == '{' && d == '-' && p[3] >= '1' && p[3] <= '9') return true;
    if (c == '"' && d == '*' && p[3] == '"') return true;
  }
  return false;
}

namespace {

// Position of name in a sorted list of names, or where it would go.
unsigned int search(const nuxa::Texts& names, const char* name, bool& is_found) {
  unsigned int lo = 0, hi = names.width;
  // Names before lo sort below name, those from hi on above it. With abs, cos, exp and the name
  // cut, lo becomes 2, then hi becomes 2, and 2 is the place to insert.
  while (lo < hi) {
    const unsigned int mid = lo + (hi - lo) / 2;
    const int cmp = std::strcmp(names[mid].data, name);
    if (!cmp) {
      is_found = true;
      return mid;
    }
    if (cmp < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  is_found = false;
  return lo;
}

// Adds the terminating zero, so an empty string still gives a one-character text rather than an
// empty image.
nuxa::Text make_text(const char* s, std::size_t n) {
  nuxa::Text t(static_cast<unsigned int>(n) + 1, 1, 1, 1);
  if (n) std::memcpy(t.data, s, n);
  t.data[n] = 0;
  return t;
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

void append_marker(std::string& s, unsigned int line, unsigned int file) {
  char m[32];
  if (file)
    kelm::locked_snprintf(m, sizeof(m), "\x01%x,%x ", line, file);
  else
    kelm::locked_snprintf(m, sizeof(m), "\x01%x ", line);
  s += m;
}

}  // namespace

bool nuxa::find_command(const char* name, unsigned int& slot, unsigned int& position) const {
  if (!name) return false;
  slot = command_hash(name);
  bool is_found = false;
  // When the name is absent, position is where it would be inserted; any later insertion in this
  // slot can make it stale.
  position = search(command_names[slot], name, is_found);
  return is_found;
}

unsigned int nuxa::command_count() const {
  unsigned int n = 0;
  for (unsigned int l = 0; l < 128; ++l) n += commands[l].width;
  return n;
}

void nuxa::store_command(const char* name, const char* body, bool has_arguments, unsigned int& count_new,
                         unsigned int& count_replaced, unsigned int& slot, unsigned int& position) {
  slot = command_hash(name);
  bool is_found = false;
  position = search(command_names[slot], name, is_found);
  Text flag(1, 1, 1, 1, static_cast<char>(has_arguments ? 1 : 0));
  if (is_found) {
    ++count_replaced;
    commands[slot][position] = make_text(body, std::strlen(body));
    command_has_arguments[slot][position] = flag;
  } else {
    ++count_new;
    // The three insertions share one position; otherwise a name would be paired with another
    // command's body or flag.
    command_names[slot].insert(make_text(name, std::strlen(name)), position);
    commands[slot].insert(make_text(body, std::strlen(body)), position);
    command_has_arguments[slot].insert(flag, position);
  }
}

nuxa& nuxa::import_commands(const char* text, const char* filename, unsigned int* count_new,
                            unsigned int* count_replaced) {
  // Returns before the counters are reset, so the caller's values stay as they were.
  if (!text || !*text) return *this;
  kelm::Mutex_lock lock(kelm::mutex_command_store);
  unsigned int file_index = 0;
  if (filename) {
    command_files.insert(make_text(filename, std::strlen(filename)));
    file_index = command_files.width - 1;
  }
  unsigned int nb_new = 0, nb_replaced = 0;
  if (count_new) *count_new = 0;
  if (count_replaced) *count_replaced = 0;

  // The command being read: its place in the store and its body so far.
  bool has_current = false, current_has_arguments = false;
  unsigned int current_slot = 0, current_position = 0;
  std::string body;
  // Writes through the remembered slot and position. It must run before the next store_command(),
  // whose insertion could shift that position.
  auto flush = [&]() {
    if (!has_current) return;
    commands[current_slot][current_position] = make_text(body.data(), body.size());
    command_has_arguments[current_slot][current_position][0] = static_cast<char>(current_has_arguments ? 1 : 0);
  };

  std::string line;
  unsigned int line_number = 1;
  bool is_continued = false;  // the previous non-empty line ended with a continuation
  const char* ptr = text;
  while (*ptr) {
    const char* const end = std::strchr(ptr, '\n');
    const char* const stop = end ? end : ptr + std::strlen(ptr);
    const unsigned int number = line_number;
    // a. Control characters and blanks become blanks; carriage returns go.
    line.clear();
    for (const char* p = ptr; p < stop; ++p) {
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c == '\r') continue;
      // Input can therefore put no byte 1 into a body, where it introduces a marker, and the steps
      // below need to look for one kind of blank only.
      line += (c >= 1 && c <= 32) ? ' ' : static_cast<char>(c);
    }
    ptr = end ? end + 1 : stop;
    ++line_number;
    // b. Comments.
    if (!line.empty() && line[0] == '#') {
      line.clear();
    } else {
      // A '#' inside a word, as in "a#b", is kept; an indented one is caught here by the blank
      // before it.
      const std::size_t hash = line.find(" #");
      if (hash != std::string::npos) line.resize(hash);
    }
    // c. Blanks around the line.
    std::size_t last = line.size();
    while (last && line[last - 1] == ' ') --last;
    std::size_t first = 0;
    while (first < last && line[first] == ' ') ++first;
    // Skipping leaves is_continued alone, so blank and comment lines do not interrupt a
    // continuation.
    if (first == last) continue;
    // d. Continuation.
    bool continues = false;
    if (line[last - 1] == '\\') {
      std::size_t k = last - 1, nb = 0;
      while (k > first && line[k - 1] == '\\') {
        --k;
        ++nb;
      }
      // nb excludes the last backslash, so an even nb means an odd total: one backslash continues
      // the line and is dropped, two are kept as text.
      if (!(nb & 1)) {
        continues = true;
        --last;
        if (first == last) continue;
      }
    }
    const char* const s = line.data() + first;
    const std::size_t n = last - first;
    // e. Definition.
    bool is_definition = false;
    std::size_t name_length = 0, body_start = 0;
    // A continued line is never taken for a definition, even if it looks like "name : body".
    if (!is_continued && std::memchr(s, ':', n)) {
      while (name_length < n && is_name_char(s[name_length])) ++name_length;
      if (name_length >= 1 && name_length <= 255 && !(s[0] >= '0' && s[0] <= '9')) {
        std::size_t k = name_length;
        while (k < n && s[k] == ' ') ++k;
        if (k < n && s[k] == ':') {
          is_definition = true;
          ++k;
          while (k < n && s[k] == ' ') ++k;
          body_start = k;
        }
      }
    }
    if (is_definition) {
      flush();
      const std::string name(s, name_length);
      body.clear();
      if (filename) append_marker(body, number, file_index);
      body.append(s + body_start, n - body_start);
      current_has_arguments = command_has_arguments_in(body.c_str());
      // Reserves the place with an empty body; flush() puts in the full one once it is known.
      store_command(name.c_str(), "", current_has_arguments, nb_new, nb_replaced, current_slot, current_position);
      has_current = true;
    } else {
      // f. A line of the current command.
      if (!has_current) {
        // Reached only before the first definition, as has_current is never cleared, so both
        // counts are still 0.
        if (count_new) *count_new = nb_new;
        if (count_replaced) *count_replaced = nb_replaced;
        const std::string shown(s, n);
        // Releases the store before reporting; the text was copied because s has no terminator at
        // n.
        lock.unlock();
        error("Command 'command': Syntax error in expression '%s'.", shown.c_str());
      }
      const std::string part(s, n);
      // A new line is set off by a blank and its own marker, a continued one is joined directly:
      // "a \" then "b" gives "a b", but "a\" then "b" gives "ab".
      if (!is_continued) {
        body += ' ';
        if (filename) append_marker(body, number, file_index);
      }
      body += part;
      if (!current_has_arguments) current_has_arguments = command_has_arguments_in(part.c_str());
    }
    is_continued = continues;
  }
  // The last command has no following definition to trigger its writing.
  flush();
  if (count_new) *count_new = nb_new;
  if (count_replaced) *count_replaced = nb_replaced;

  if (is_debug) {
    std::string counts;
    unsigned int vmin = ~0U, vmax = 0;
    double sum = 0, sum2 = 0;
    char number[16];
    for (unsigned int l = 0; l < 128; ++l) {
      const unsigned int c = commands[l].width;
      kelm::locked_snprintf(number, sizeof(number), l ? ",%u" : "%u", c);
      counts += number;
      if (c < vmin) vmin = c;
      if (c > vmax) vmax = c;
      sum += c;
      sum2 += static_cast<double>(c) * c;
    }
    // Mean and unbiased variance of the 128 counts.
    const double mean = sum / 128, variance = (sum2 - sum * sum / 128) / 127;
    char head[128];
    // Rounding could push the variance slightly below zero, hence the clamp before the root.
    kelm::locked_snprintf(head, sizeof(head), "], min = %u, max = %u, mean = %g, std = %g.", vmin, vmax, mean,
                          std::sqrt(variance > 0 ? variance : 0));
    std::string message = "Distribution of command hashes: [ " + counts + head;
    // 254 + 5 + 253 characters make exactly 512.
    if (message.size() > 512) message = message.substr(0, 254) + "(...)" + message.substr(message.size() - 253);
    lock.unlock();
    debug("%s", message.c_str());
  }
  return *this;
}

nuxa& nuxa::import_commands(std::FILE* file, const char* filename, unsigned int* count_new,
                            unsigned int* count_replaced) {
  if (!file) return *this;
  Text text;
  bool is_list = false;
  try {
    // The native format is tried first; an exception here just selects the plain text path.
    text.load_kelm(file, 'z', 0);
    is_list = true;
  } catch (...) {
    is_list = false;
  }
  if (is_list) {
    const uint64 n = text.size();
    // The loaded values need not end in zero, which the text overload relies on, so they are
    // copied with one added.
    Text row(static_cast<unsigned int>(n) + 1, 1, 1, 1);
    if (n) std::memcpy(row.data, text.data, static_cast<std::size_t>(n));
    row.data[n] = 0;
    return import_commands(row.data, filename, count_new, count_replaced);
  }
  // Not a native list: the file's bytes as text.
  if (std::fseek(file, 0, SEEK_END) != 0) return *this;
  const long size = std::ftell(file);
  // Goes back to the start, since the failed load may have moved the position; a failed ftell
  // gives -1 and stops here too.
  if (size <= 0 || std::fseek(file, 0, SEEK_SET) != 0) return *this;
  std::string content(static_cast<std::size_t>(size), '\0');
  const std::size_t read = std::fread(&content[0], 1, content.size(), file);
  if (!read) return *this;
  // A short read keeps what arrived; since c_str() is passed on, a zero byte ends the text.
  content.resize(read);
  return import_commands(content.c_str(), filename, count_new, count_replaced);
}
