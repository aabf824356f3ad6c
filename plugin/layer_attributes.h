// Layer attributes carried by image names ("mode(%s),opacity(%g),pos(%d,%d),
// name(%s)"), the names of the host's layer modes, and the choice of input
// layers by input mode.
#pragma once

#include <string>
#include <vector>

#include "kelm/core/image.h"

namespace nuxa_gimp {

using kelm_library::Kelm;

// The host's layer modes the plug-in names (values of GimpLayerMode).
enum Host_layer_mode : int { layer_mode_normal_legacy = 0, layer_mode_normal = 28 };

// The name of a host layer mode: "alpha" for the normal modes and for the
// modes that have no name of their own.
const char* blend_mode_name(int mode);
// The host layer mode for a mode name, -1 for a name that does not set a
// mode ("behind", "colorerase", unknown names).
int blend_mode_from_name(const char* name, std::size_t length);

// The layer attribute name of an input image (at most 255 characters); the
// layer name's parentheses are written as the bytes 21 and 22.
std::string format_layer_attributes(int mode, double opacity, int x, int y, const char* layer_name);

// Reads the attributes found in text over the caller's values. A mode name
// that names the caller's mode keeps it (so that a layer keeps its exact
// mode, e.g. a legacy one, through a run that does not change it).
void parse_layer_attributes(const char* text, int& mode, double& opacity, int& x, int& y, Kelm<char>& name);

// The layers an input mode chooses among the image's plain layers (top
// first, with their visibility; see plain_layers); active is the active
// layer, negative when there is none (it may be a layer group, which the
// list leaves out).
std::vector<int> choose_layers(int input_mode, const std::vector<int>& layers, const std::vector<bool>& visible,
                               int active);

}  // namespace nuxa_gimp
