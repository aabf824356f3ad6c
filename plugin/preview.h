// The dialog's zoom preview: its construction with the warning icon and the
// reset-zoom and side buttons, its zoom from the filter's preview ratio, and
// the computation of the current filter's preview on an interpreter job.
#pragma once

namespace nuxa_gimp {

// Asks for a new preview (aborts the running job); builds the zoom preview
// when there is none or its drawable is gone.
void invalidate_preview();
// Sets the zoom preview's zoom to the current filter's preview ratio.
void reset_preview_zoom();
// Is a preview being computed (its job polled) right now?
bool preview_is_computing();

}  // namespace nuxa_gimp
