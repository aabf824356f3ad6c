// Views made by `shared` and `pass`: shared images that borrow the buffer of
// another image. They never outlive that buffer: while a registered view
// exists, the image library hands every buffer that a view points into to
// this registry instead of freeing it (kelm/core/buffer_keeper.h); a view
// whose owner let its buffer go becomes an own copy at the end of the item
// that did it, and every view of a list becomes an own copy when the
// outermost run on that list ends. Kept buffers are freed as soon as no
// registered view points into them.
#pragma once

#include "nuxa/commands/command.h"

namespace nuxa_commands {

// Registers a view that has just been put into images (nothing for an empty
// or non-shared image).
void register_view(const Images& images, const Image& view);

// Is images worked on by no other running call than the innermost one?
bool is_outermost_run_on(const Images& images);

// Views of images whose buffer is kept after its owner let it go become own
// copies (end of an item).
void detach_orphan_views(Images& images);

// At the end of a call of the item loop on images: when no other running
// call works on images, every registered view of images becomes an own copy.
void detach_views_at_run_end(Images& images);

// For checks: the numbers of registered views and of kept buffers.
unsigned int registered_view_count();
unsigned int kept_buffer_count();

}  // namespace nuxa_commands
