// Views made by `shared` and `pass`: shared images that borrow the buffer of
// another image. They never outlive that buffer: while a registered view
// exists, the image library hands every buffer that a view points into to
// this registry instead of freeing it (kelm/core/buffer_keeper.h); a view
// whose owner let its buffer go becomes an image of its own at the end of
// the item that did it (the view that covers the whole buffer takes it over,
// the others stay views of it or copy their values). When the caller's run
// ends, views of images of its list stay views of them, for the caller to
// read with the list; other views become images of their own, as they do
// when a run on a list of custom-command or local images ends. Kept buffers
// are freed as soon as no registered view points into them.
#pragma once

#include <vector>

#include "nuxa/commands/command.h"

namespace nuxa_commands {

// Registers a view that has just been put into images (nothing for an empty
// or non-shared image).
void register_view(const Images& images, const Image& view);

// Registers the views that images holds of its own images (at the start of
// the caller's run: an earlier run may have left them).
void register_list_views(const Images& images);

// Is images worked on by no other running call than the innermost one?
bool is_outermost_run_on(const Images& images);

// Views of images whose buffer is kept after its owner let it go become
// images of their own (end of an item). Returns the positions of the images
// that no memory was left to copy: they are empty.
std::vector<unsigned int> detach_orphan_views(Images& images);

// At the end of a call of the item loop on images, when no other running
// call works on images: every registered view of images leaves the
// registry, as a view when is_keeping_list_views and it lies inside an
// image of the list, else as an image of its own. Returns the positions of
// the images that no memory was left to copy: they are empty.
std::vector<unsigned int> detach_views_at_run_end(Images& images, bool is_keeping_list_views);

// For checks: the numbers of registered views and of kept buffers.
unsigned int registered_view_count();
unsigned int kept_buffer_count();

}  // namespace nuxa_commands
