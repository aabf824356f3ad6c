// Image analysis commands: distance (distance maps to an isovalue, plain or
// weighted by a metric image), dijkstra (shortest paths in a graph given as
// an adjacency matrix) and inpaint (masked values filled from their known
// neighbours).
#include <string>

#include "nuxa/commands/arguments.h"
#include "nuxa/commands/families.h"

namespace nuxa_commands {
namespace {

const char* metric_name(unsigned int metric) {
  static const char* const names[] = { "chebyshev", "manhattan", "euclidean", "squared-euclidean" };
  return names[metric];
}

// The isovalue and what follows it: "v" or "v%", then nothing or ",rest".
bool read_isovalue(const char* arg, double& value, bool& is_percent, std::string& rest) {
  const std::string text(arg);
  const std::size_t comma = text.find(',');
  rest = comma == std::string::npos ? std::string() : text.substr(comma + 1);
  return read_number_or_percent(text.substr(0, comma).c_str(), value, is_percent) &&
         (comma == std::string::npos || !rest.empty());
}

// Puts the two results of the selected image at index in the list: in
// place the first replaces it and the second is inserted right after it;
// with '+' both are appended. The added images take the source name with
// the copy mark.
void place_pair(Command& c, const unsigned int index, Image& first, Image& second) {
  const Text name = c.image_names[index].get_mark_copy();
  if (c.is_get) {
    c.append_image(first, name);
    c.append_image(second, name);
  } else {
    first.move_to(c.images[index]);
    c.images.insert(Image(), index + 1);
    second.move_to(c.images[index + 1]);
    c.image_names.insert(name, index + 1);
  }
}

// distance v[%],[metric],algorithm: distances weighted by a metric image,
// by fast marching (0) or Dijkstra over 4/6 (1, 3) or 8/26 (2, 4)
// neighbours; 3 and 4 also return the path codes, in an image of their own.
void weighted_distance(Command& c, const double value, const bool is_percent, const unsigned int ind,
                       const unsigned int algorithm) {
  static const char* const algorithm_names[] = { "fast-marching", "low-connectivity dijkstra",
                                                 "high-connectivity dijkstra", "low-connectivity dijkstra",
                                                 "high-connectivity dijkstra" };
  const bool is_plural = c.selected_count() > 1, has_path = algorithm >= 3;
  c.print("Compute distance map%s to isovalue %g%s in image%s, using %s algorithm, with metric [%u].",
          has_path ? (is_plural ? "s and return paths" : " and return path") : (is_plural ? "s" : ""), value,
          is_percent ? "%" : "", c.label(), algorithm_names[algorithm], ind);
  const Image metric = operand_image(c, ind);
  const bool is_high = algorithm == 2 || algorithm == 4;
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    // With paths, each image processed in place before this one added one.
    const unsigned int index = c.selection[l] + (has_path && !c.is_get ? l : 0);
    if (index >= c.images.width || index >= c.image_names.width) continue;
    Image& img = c.images[index];
    const float isovalue = static_cast<float>(is_percent ? value_of_percent(img, value) : value);
    if (has_path) {
      Image path(1, 1, 1, 1), distances = img.get_distance_dijkstra(isovalue, metric, is_high, path);
      place_pair(c, index, distances, path);
    } else if (c.is_get) {
      Image none, result = algorithm ? img.get_distance_dijkstra(isovalue, metric, is_high, none)
                                     : img.get_distance_eikonal(isovalue, metric);
      c.append_image(result, c.image_names[index].get_mark_copy());
    } else if (algorithm) {
      img.distance_dijkstra(isovalue, metric, is_high);
    } else {
      img.distance_eikonal(isovalue, metric);
    }
  }
}

void distance(Command& c) {
  const char* const arg = c.argument(true);
  double value = 0;
  bool is_percent = false;
  std::string rest;
  if (!read_isovalue(arg, value, is_percent, rest)) c.invalid_argument();
  int metric = 2;
  if (!rest.empty() && !scan(rest.c_str(), "%d", &metric)) {
    unsigned int ind = 0, algorithm = 0;
    const bool is_metric_image = (scan_reference(c, rest.c_str(), "", ind) ||
                                  scan_reference(c, rest.c_str(), ",%u", ind, &algorithm)) &&
                                 algorithm <= 4;
    if (!is_metric_image) c.invalid_argument();
    c.consume();
    weighted_distance(c, value, is_percent, ind, algorithm);
    return;
  }
  if (metric < 0 || metric > 3) c.invalid_argument();
  c.consume();
  c.print("Compute distance map to isovalue %g%s in image%s, with %s metric.", value, is_percent ? "%" : "",
          c.label(), metric_name(static_cast<unsigned int>(metric)));
  c.for_each_selected([&](Image& img, unsigned int) {
    const float isovalue = static_cast<float>(is_percent ? value_of_percent(img, value) : value);
    img.distance(isovalue, static_cast<unsigned int>(metric));
  });
}

// dijkstra start,end: the distances from node start, stopping once node end
// is settled, with the previous node of each. In place the distances
// replace the matrix and the previous nodes are inserted right after it;
// with '+' both are appended. The added images take the source name with
// the copy mark.
void dijkstra(Command& c) {
  const char* const arg = c.argument(false);
  float start = 0, end = 0;
  if (!scan(arg, "%f,%f", &start, &end) || !(start >= 0) || !(end >= 0)) c.invalid_argument();
  c.consume();
  c.print("Compute minimal path from adjacency matri%s%s with the Dijkstra algorithm.",
          c.selected_count() > 1 ? "ce" : "x", c.label());
  const unsigned int starting_node = rounded_unsigned(start), ending_node = rounded_unsigned(end);
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    // Each image processed in place before this one added one image ahead.
    const unsigned int index = c.selection[l] + (c.is_get ? 0 : l);
    if (index >= c.images.width || index >= c.image_names.width) continue;
    Image previous, distances = c.images[index].get_dijkstra(starting_node, ending_node, previous);
    place_pair(c, index, distances, previous);
  }
}

// inpaint [mask], [mask],0 or [mask],0,algorithm: every masked value (the
// mask's first channel not zero) filled from its known neighbours, by
// average or median over 4/6 (0, 2) or 8/26 (1, 3) neighbours.
void inpaint(Command& c) {
  static const char* const algorithm_names[] = { "low-connectivity average", "high-connectivity average",
                                                 "low-connectivity median", "high-connectivity median" };
  const char* const arg = c.argument(true);
  unsigned int ind = 0, algorithm = 1;
  char zero = 0;
  const bool is_averaging = scan_reference(c, arg, "", ind) ||
                            (scan_reference(c, arg, ",%c", ind, &zero) && zero == '0') ||
                            scan_reference(c, arg, ",0,%u", ind, &algorithm);
  if (!is_averaging) {
    // The patch forms: a mask, then up to eight numbers and a flag.
    // Patch size, lookup size, lookup factor, lookup increment, blend size,
    // blend threshold, blend decay, blend scales.
    float v[8] = { 11, 22, 0.5f, 1, 0, 0, 0.05f, 10 };
    unsigned int outer = 1;
    const bool is_patch = scan_reference(c, arg, ",%f", ind, &v[0]) ||
                          scan_reference(c, arg, ",%f,%f", ind, &v[0], &v[1]) ||
                          scan_reference(c, arg, ",%f,%f,%f", ind, &v[0], &v[1], &v[2]) ||
                          scan_reference(c, arg, ",%f,%f,%f,%f", ind, &v[0], &v[1], &v[2], &v[3]) ||
                          scan_reference(c, arg, ",%f,%f,%f,%f,%f", ind, &v[0], &v[1], &v[2], &v[3], &v[4]) ||
                          scan_reference(c, arg, ",%f,%f,%f,%f,%f,%f", ind, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) ||
                          scan_reference(c, arg, ",%f,%f,%f,%f,%f,%f,%f", ind, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                                         &v[6]) ||
                          scan_reference(c, arg, ",%f,%f,%f,%f,%f,%f,%f,%f", ind, &v[0], &v[1], &v[2], &v[3], &v[4],
                                         &v[5], &v[6], &v[7]) ||
                          scan_reference(c, arg, ",%f,%f,%f,%f,%f,%f,%f,%f,%u", ind, &v[0], &v[1], &v[2], &v[3],
                                         &v[4], &v[5], &v[6], &v[7], &outer);
    if (!is_patch || !(v[0] >= 0.5f) || !(v[1] >= 0.5f) || !(v[2] >= 0) || !(v[4] >= 0) || !(v[5] >= 0) ||
        !(v[5] <= 1) || !(v[6] >= 0) || !(v[7] >= 0.5f) || outer > 1)
      c.invalid_argument();
    c.error("Command '%s': Patch-based inpainting is not available.", c.command_name());
  }
  if (algorithm > 3) c.invalid_argument();
  c.consume();
  c.print("Inpaint image%s masked by image [%u], with %s algorithm.", c.label(), ind, algorithm_names[algorithm]);
  const Image mask = operand_image(c, ind);
  c.for_each_selected([&](Image& img, unsigned int) { img.inpaint(mask, algorithm); });
}

}  // namespace

Command_family analysis_commands() {
  static const Command_entry table[] = {
      {"dijkstra", &dijkstra, 0},
      {"distance", &distance, 0},
      {"inpaint", &inpaint, 0},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
