// Layer masks kept through a run that replaces a layer by one of another
// size.
#pragma once

namespace nuxa_gimp {

// Gives layer a copy of the mask of the layer from (when it has one),
// scaled to layer's size, with its apply, show and edit states. False when
// the host refuses the mask.
bool copy_layer_mask(int from, int layer);

}  // namespace nuxa_gimp
