// The dialog's zoom preview: its construction with the warning icon and the
// reset-zoom and side buttons, its zoom from the filter's preview ratio, and
// the computation of the current filter's preview on an interpreter job.
#pragma once

namespace nuxa_gimp {

// Asks for a new preview (aborts the running job); builds the zoom preview
// when there is none or its drawable is gone.
void invalidate_preview();
// Sets the zoom preview's zoom to where the current filter's preview starts:
// its preview ratio, or the whole image for a filter that gives none.
void reset_preview_zoom();
// Is a preview being computed (its job polled) right now?
bool preview_is_computing();

}  // namespace nuxa_gimp
