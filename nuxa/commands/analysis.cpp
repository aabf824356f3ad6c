// Image analysis commands: distance (distance maps to an isovalue, plain or
// weighted by a metric image), dijkstra (shortest paths in a graph given as
// an adjacency matrix), patchmatch (patch correspondence maps into a patch
// image), inpaint (masked values filled from their known
// neighbours, or by copying patches of known pixels), watershed (label images flooded from their seeds in the
// order of a priority map), and displacement (the optical flow from a
// source image to each selected one, optionally guided).
#include <cmath>
#include <cstdio>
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
      place_results(c, index, {&distances, &path});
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
    place_results(c, index, {&distances, &previous});
  }
}

// inpaint [mask], [mask],0 or [mask],0,algorithm: every masked value (the
// mask's first channel not zero) filled from its known neighbours, by
// average or median over 4/6 (0, 2) or 8/26 (1, 3) neighbours.
// inpaint [mask],patch_size[,lookup_size[,lookup_factor[,lookup_increment[,blend_size[,blend_threshold[,
// blend_decay[,blend_scales[,is_blend_outer]]]]]]]]: patches of known pixels copied into the masked
// regions of 2D images, their seams blended.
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
    c.consume();
    c.print("Inpaint image%s masked by image [%d], with patch size %g, lookup size %g, lookup factor %g, "
            "lookup_increment %g, blend size %g, blend threshold %g, blend decay %g, %g blend scale%s and outer "
            "blending %s.",
            c.label(), static_cast<int>(ind), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[7] == 1 ? "" : "s",
            outer ? "enabled" : "disabled");
    const Image mask = operand_image(c, ind);
    const unsigned int patch_size = rounded_unsigned(v[0]), lookup_size = rounded_unsigned(v[1]),
                       blend_size = rounded_unsigned(v[4]), blend_scales = rounded_unsigned(v[7]);
    const int lookup_increment = rounded(v[3]);
    c.for_each_selected([&](Image& img, unsigned int) {
      img.inpaint_patch(mask, patch_size, lookup_size, v[2], lookup_increment, blend_size, v[5], v[6], blend_scales,
                        outer != 0);
    });
    return;
  }
  if (algorithm > 3) c.invalid_argument();
  c.consume();
  c.print("Inpaint image%s masked by image [%u], with %s algorithm.", c.label(), ind, algorithm_names[algorithm]);
  const Image mask = operand_image(c, ind);
  c.for_each_selected([&](Image& img, unsigned int) { img.inpaint(mask, algorithm); });
}

// watershed [priority] or [priority],connectivity: every selected label
// image (0 = unlabelled) flooded from its seeds in the order of the
// priority map, over 4/6 (0) or 8/26 (1, the default) neighbours.
void watershed(Command& c) {
  const char* const arg = c.argument(true);
  unsigned int ind = 0, connectivity = 1;
  if (!(scan_reference(c, arg, "", ind) || scan_reference(c, arg, ",%u", ind, &connectivity)) || connectivity > 1)
    c.invalid_argument();
  c.consume();
  c.print("Compute watershed transform of image%s with priority map [%u] and %s connectivity.", c.label(), ind,
          connectivity ? "high" : "low");
  const Image priority = operand_image(c, ind);
  c.for_each_selected([&](Image& img, unsigned int) { img.watershed(priority, connectivity != 0); });
}

// displacement [source],smoothness,precision,scales,iterations,backward,[guide]:
// the field that warps each selected image onto the source (2 channels, or
// 3 for volumes), isotropic for a smoothness >= 0, anisotropic below; the
// optional guide starts the field and pins it where its mask channel is set.
void displacement(Command& c) {
  const char* const arg = c.argument(true);
  unsigned int ind = 0, guide_ind = 0, is_backward = 1;
  float smoothness = 0.1f, precision = 5, scales = 0, iterations = 10000;
  char guide_reference[256] = {}, guide_close = 0;
  const bool has_guide =
      scan_reference(c, arg, ",%f,%f,%f,%f,%u,[%255[a-zA-Z0-9_.%+-]%c", ind, &smoothness, &precision, &scales,
                     &iterations, &is_backward, guide_reference, &guide_close) &&
      guide_close == ']' && read_image_reference(c, (std::string("[") + guide_reference + "]").c_str(), guide_ind);
  const bool is_valid = has_guide || scan_reference(c, arg, "", ind) ||
                        scan_reference(c, arg, ",%f", ind, &smoothness) ||
                        scan_reference(c, arg, ",%f,%f", ind, &smoothness, &precision) ||
                        scan_reference(c, arg, ",%f,%f,%f", ind, &smoothness, &precision, &scales) ||
                        scan_reference(c, arg, ",%f,%f,%f,%f", ind, &smoothness, &precision, &scales, &iterations) ||
                        scan_reference(c, arg, ",%f,%f,%f,%f,%u", ind, &smoothness, &precision, &scales, &iterations,
                                       &is_backward);
  if (!is_valid || !(precision >= 0) || !(scales >= 0) || !(iterations >= 0) || is_backward > 1)
    c.invalid_argument();
  c.consume();
  char scales_text[64] = "auto-";
  if (scales > 0) std::snprintf(scales_text, sizeof scales_text, "%g ", scales);
  char guide_text[64] = "";
  if (has_guide) std::snprintf(guide_text, sizeof guide_text, " with guide [%u]", guide_ind);
  c.print("Estimate displacement field from source [%u] to image%s, with %s smoothness %g, precision %g, %sscales, "
          "%g iteration%s, in %s direction%s.",
          ind, c.label(), smoothness >= 0 ? "isotropic" : "anisotropic", std::fabs(smoothness), precision,
          scales_text, iterations, iterations == 1 ? "" : "s", is_backward ? "backward" : "forward", guide_text);
  const Image source = operand_image(c, ind), guide = has_guide ? operand_image(c, guide_ind) : Image();
  const unsigned int nb_scales = rounded_unsigned(scales), iteration_max = rounded_unsigned(iterations);
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    const unsigned int index = c.selection[l];
    if (index >= c.images.width || index >= c.image_names.width) continue;
    if (c.is_get) {
      Image field = c.images[index].get_displacement(source, smoothness, precision, nb_scales, iteration_max,
                                                     is_backward != 0, guide);
      c.append_image(field, c.image_names[index].get_mark_copy());
    } else {
      c.images[index].displacement(source, smoothness, precision, nb_scales, iteration_max, is_backward != 0, guide);
    }
  }
}

// patchmatch [patch],w[,h[,d[,iterations[,randomizations[,score[,[guide]]]]]]]:
// the correspondence map of each selected image into the patch image (u, v
// and, for a patch volume, w per pixel; with score, the patch distance
// follows). The patch image is taken once; the guide is read from the list
// as it is when each image is processed.
void patchmatch(Command& c) {
  const char* const arg = c.argument(true);
  unsigned int ind = 0, guide_ind = 0, score = 0;
  float w = 0, h = 0, d = 1, iterations = 5, randoms = 5;
  char guide_reference[256] = {}, close = 0;
  // The width alone (not 0) is also the height; the two shortest forms
  // may end with a ','.
  const bool is_width_only = (scan_reference(c, arg, ",%f", ind, &w) || scan_reference(c, arg, ",%f,", ind, &w)) &&
                             w != 0;
  if (is_width_only) h = w;
  bool has_guide = false;
  const bool is_form =
      is_width_only || scan_reference(c, arg, ",%f,%f", ind, &w, &h) ||
      scan_reference(c, arg, ",%f,%f,", ind, &w, &h) ||
      scan_reference(c, arg, ",%f,%f,%f", ind, &w, &h, &d) ||
      scan_reference(c, arg, ",%f,%f,%f,%f", ind, &w, &h, &d, &iterations) ||
      scan_reference(c, arg, ",%f,%f,%f,%f,%f", ind, &w, &h, &d, &iterations, &randoms) ||
      scan_reference(c, arg, ",%f,%f,%f,%f,%f,%u", ind, &w, &h, &d, &iterations, &randoms, &score) ||
      (has_guide = scan_reference(c, arg, ",%f,%f,%f,%f,%f,%u,[%255[a-zA-Z0-9_.%+-]%c", ind, &w, &h, &d,
                                  &iterations, &randoms, &score, guide_reference, &close) &&
                   close == ']' &&
                   read_image_reference(c, (std::string("[") + guide_reference + "]").c_str(), guide_ind));
  if (!is_form || !(w >= 1) || !(h >= 1) || !(d >= 1) || !(iterations >= 0) || !(randoms >= 0) || score > 1)
    c.invalid_argument();
  c.consume();
  const unsigned int pw = rounded_unsigned(w), ph = rounded_unsigned(h), pd = rounded_unsigned(d),
                     nb_iterations = rounded_unsigned(iterations), nb_randoms = rounded_unsigned(randoms);
  c.print("Estimate correspondence map between image%s and patch image [%u], using %gx%gx%g patches, %g "
          "iteration%s, and %g randomization%s (%sscore returned).",
          c.label(), ind, static_cast<double>(pw), static_cast<double>(ph), static_cast<double>(pd),
          static_cast<double>(nb_iterations), nb_iterations == 1 ? "" : "s", static_cast<double>(nb_randoms),
          nb_randoms == 1 ? "" : "s", score ? "" : "no ");
  const Image patch = operand_image(c, ind), none;
  for (unsigned int l = 0; l < c.selected_count(); ++l) {
    const unsigned int index = c.selection[l];
    if (index >= c.images.width || index >= c.image_names.width) continue;
    // Taken afresh for each image: appended results may move the list.
    const Image& guide = has_guide && guide_ind < c.images.width ? c.images[guide_ind] : none;
    if (c.is_get) {
      Image result = c.images[index].get_patchmatch(patch, pw, ph, pd, nb_iterations, nb_randoms, score != 0, guide);
      c.append_image(result, c.image_names[index].get_mark_copy());
    } else {
      c.images[index].patchmatch(patch, pw, ph, pd, nb_iterations, nb_randoms, score != 0, guide);
    }
  }
}

}  // namespace

Command_family analysis_commands() {
  static const Command_entry table[] = {
      {"dijkstra", &dijkstra, 0},
      {"displacement", &displacement, 0},
      {"distance", &distance, 0},
      {"inpaint", &inpaint, 0},
      {"patchmatch", &patchmatch, 0},
      {"watershed", &watershed, 0},
  };
  return NUXA_COMMAND_FAMILY(table);
}

}  // namespace nuxa_commands
