// The registry of views (see views.h): the views registered per image list,
// the buffers kept for them, and the keeper that the image library calls
// before it frees a buffer.
//
// The registry has its own lock, never held while an image buffer is freed
// or while a slot of the library's mutex table is taken: the keeper runs
// inside buffer releases, wherever they happen.
#include "nuxa/commands/views.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "kelm/core/buffer_keeper.h"
#include "kelm/core/mutex.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

struct View_entry {
  const void* list;   // the image list the view was put into
  const float* data;  // the first value the view borrows
};

struct Kept_buffer {
  void* buffer;
  uint64 bytes;
  kelm::Buffer_deleter deleter;
};

struct Registry {
  std::mutex mutex;
  std::vector<View_entry> views;
  std::vector<Kept_buffer> kept;
  std::atomic<bool> has_kept{false};
  std::atomic<bool> has_views{false};
};

// Built once, never destroyed: buffers may be released during the static
// destruction at exit.
Registry& registry() {
  static Registry* const r = new Registry;
  return *r;
}

bool is_inside(const void* p, const void* buffer, uint64 bytes) {
  const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p), b = reinterpret_cast<std::uintptr_t>(buffer);
  return a >= b && a - b < bytes;
}

// The library's call before it frees a buffer: kept when a registered view
// points into it.
bool keep_buffer(void* buffer, uint64 bytes, kelm::Buffer_deleter deleter) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (const View_entry& v : r.views)
    if (is_inside(v.data, buffer, bytes)) {
      try {
        r.kept.push_back(Kept_buffer{buffer, bytes, deleter});
      } catch (...) {
        return false;
      }
      r.has_kept.store(true);
      return true;
    }
  return false;
}

// Own copy of a view, in place; an image that cannot be copied for want of
// memory becomes empty.
void make_own(Image& view) {
  Image own;
  try {
    own.assign(view.data, view.width, view.height, view.depth, view.spectrum);
  } catch (...) {
    own.assign();
  }
  view.swap(own);  // 'own' now holds the borrowed fields: nothing to free
}

// Takes out of the registry the entries of images that select says to
// detach, and returns their data pointers.
template<typename F> std::vector<const float*> take_entries(const Images& images, F select) {
  std::vector<const float*> taken;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto is_taken = [&](const View_entry& v) {
    if (v.list != static_cast<const void*>(&images) || !select(r, v)) return false;
    taken.push_back(v.data);
    return true;
  };
  r.views.erase(std::remove_if(r.views.begin(), r.views.end(), is_taken), r.views.end());
  return taken;
}

// Frees the kept buffers no registered view points into any more; removes
// the keeper when no view is left.
void release_kept_buffers() {
  std::vector<Kept_buffer> freed;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto is_free = [&](const Kept_buffer& k) {
      for (const View_entry& v : r.views)
        if (is_inside(v.data, k.buffer, k.bytes)) return false;
      freed.push_back(k);
      return true;
    };
    r.kept.erase(std::remove_if(r.kept.begin(), r.kept.end(), is_free), r.kept.end());
    r.has_kept.store(!r.kept.empty());
    if (r.views.empty()) {
      r.has_views.store(false);
      kelm::set_buffer_keeper(nullptr);
    }
  }
  for (const Kept_buffer& k : freed) k.deleter(k.buffer);
}

void detach(Images& images, const std::vector<const float*>& taken) {
  if (taken.empty()) return;
  for (unsigned int l = 0; l < images.width; ++l) {
    Image& img = images[l];
    if (img.is_shared && img.data && std::find(taken.begin(), taken.end(), img.data) != taken.end()) make_own(img);
  }
  release_kept_buffers();
}

}  // namespace

void register_view(const Images& images, const Image& view) {
  if (!view.is_shared || !view.data) return;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.views.push_back(View_entry{&images, view.data});
  r.has_views.store(true);
  kelm::set_buffer_keeper(&keep_buffer);
}

bool is_outermost_run_on(const Images& images) {
  kelm::Mutex_lock lock(kelm::mutex_running_calls);
  const kelm_library::KelmList<void*>& runs = nuxa::nuxa_runs();
  unsigned int count = 0;
  for (unsigned int l = 0; l < runs.width; ++l)
    if (runs[l].size() == 7 && runs[l][1] == static_cast<const void*>(&images)) ++count;
  return count <= 1;
}

void detach_orphan_views(Images& images) {
  Registry& r = registry();
  if (!r.has_kept.load() || !is_outermost_run_on(images)) return;
  const std::vector<const float*> taken = take_entries(images, [](const Registry& reg, const View_entry& v) {
    for (const Kept_buffer& k : reg.kept)
      if (is_inside(v.data, k.buffer, k.bytes)) return true;
    return false;
  });
  detach(images, taken);
}

void detach_views_at_run_end(Images& images) {
  if (!registry().has_views.load() || !is_outermost_run_on(images)) return;
  detach(images, take_entries(images, [](const Registry&, const View_entry&) { return true; }));
}

unsigned int registered_view_count() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return static_cast<unsigned int>(r.views.size());
}

unsigned int kept_buffer_count() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return static_cast<unsigned int>(r.kept.size());
}

}  // namespace nuxa_commands
