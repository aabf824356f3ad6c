// The registry of views (see views.h): the views registered per image list,
// the buffers kept for them, and the keeper that the image library calls
// before it frees a buffer.
//
// The registry has its own lock, never held while an image buffer is freed
// or while a slot of the library's mutex table is taken: the keeper runs
// inside buffer releases, wherever they happen. Views are found by list and
// by address, kept buffers by address, so that no release, registration or
// detachment walks all the views: a run that makes N views stays linear.
#include "nuxa/commands/views.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kelm/core/buffer_keeper.h"
#include "kelm/core/mutex.h"

using namespace kelm_library;

namespace nuxa_commands {

namespace {

typedef std::uintptr_t address;

address address_of(const void* p) { return reinterpret_cast<address>(p); }

struct Kept_buffer {
  void* buffer;
  uint64 bytes;
  kelm::Buffer_deleter deleter;
};

struct Registry {
  std::mutex mutex;
  // The first value each view borrows, per list, and all of them by
  // address (one entry per view).
  std::unordered_map<const void*, std::vector<const float*>> views_of_list;
  std::multimap<address, const void*> views_by_address;
  std::map<address, Kept_buffer> kept;  // by buffer address
  std::atomic<bool> has_kept{false};
  std::atomic<bool> has_views{false};

  bool is_viewed(const void* buffer, const uint64 bytes) const {
    const auto v = views_by_address.lower_bound(address_of(buffer));
    return v != views_by_address.end() && v->first - address_of(buffer) < bytes;
  }
  // The kept buffer that p points into, or null.
  const Kept_buffer* kept_holding(const void* p) const {
    auto k = kept.upper_bound(address_of(p));
    if (k == kept.begin()) return nullptr;
    --k;
    return address_of(p) - k->first < k->second.bytes ? &k->second : nullptr;
  }
  void add(const void* list, const float* data) {
    views_of_list[list].push_back(data);
    views_by_address.emplace(address_of(data), list);
  }
  void forget(const void* list, const float* data) {
    auto range = views_by_address.equal_range(address_of(data));
    for (auto v = range.first; v != range.second; ++v)
      if (v->second == list) {
        views_by_address.erase(v);
        return;
      }
  }
};

// Built once, never destroyed: buffers may be released during the static
// destruction at exit.
Registry& registry() {
  static Registry* const r = new Registry;
  return *r;
}

// The library's call before it frees a buffer: kept when a registered view
// points into it.
bool keep_buffer(void* buffer, uint64 bytes, kelm::Buffer_deleter deleter) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!r.is_viewed(buffer, bytes)) return false;
  try {
    r.kept.emplace(address_of(buffer), Kept_buffer{buffer, bytes, deleter});
  } catch (...) {
    return false;
  }
  r.has_kept.store(true);
  return true;
}

// Takes out of the registry the views of images that select says to
// detach (select runs under the registry's lock), and returns their data
// pointers, sorted.
std::vector<const float*> take_entries(const Images& images,
                                       const std::function<bool(const Registry&, const float*)>& select) {
  std::vector<const float*> taken;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  const auto list = r.views_of_list.find(&images);
  if (list == r.views_of_list.end()) return taken;
  std::vector<const float*>& views = list->second;
  std::size_t left = 0;
  for (const float* const data : views) {
    if (select(r, data)) {
      taken.push_back(data);
      r.forget(&images, data);
    } else {
      views[left++] = data;
    }
  }
  views.resize(left);
  if (views.empty()) r.views_of_list.erase(list);
  std::sort(taken.begin(), taken.end());
  return taken;
}

// Frees the kept buffers no registered view points into any more; removes
// the keeper when no view is left.
void release_kept_buffers() {
  std::vector<Kept_buffer> freed;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto k = r.kept.begin(); k != r.kept.end();) {
      if (r.is_viewed(k->second.buffer, k->second.bytes)) {
        ++k;
        continue;
      }
      freed.push_back(k->second);
      k = r.kept.erase(k);
    }
    r.has_kept.store(!r.kept.empty());
    if (r.views_by_address.empty()) {
      r.has_views.store(false);
      kelm::set_buffer_keeper(nullptr);
    }
  }
  for (const Kept_buffer& k : freed) k.deleter(k.buffer);
}

// A view that covers a whole kept buffer of floats becomes its owner: the
// buffer leaves the registry without being freed, nothing is copied.
bool adopt_kept_buffer(Image& view) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  const auto k = r.kept.find(address_of(view.data));
  if (k == r.kept.end() || k->second.deleter != &kelm::image_detail::delete_buffer<float> ||
      k->second.bytes != view.size() * sizeof(float))
    return false;
  r.kept.erase(k);
  r.has_kept.store(!r.kept.empty());
  view.is_shared = false;
  return true;
}

// Own copy of a view, in place; false (the image empty) when no memory is
// left for it.
bool make_own(Image& view) {
  Image own;
  bool is_copied = true;
  try {
    own.assign(view.data, view.width, view.height, view.depth, view.spectrum);
  } catch (...) {
    own.assign();
    is_copied = false;
  }
  view.swap(own);  // 'own' now holds the borrowed fields: nothing to free
  return is_copied;
}

bool is_taken(const std::vector<const float*>& taken, const Image& img) {
  return img.is_shared && img.data && std::binary_search(taken.begin(), taken.end(), img.data);
}

bool is_view(const Image& img) {
  return img.is_shared && img.data && img.width && img.height && img.depth && img.spectrum;
}

// The buffers of the images of the list that own theirs, sorted: [first,
// last) of each.
std::vector<std::pair<address, address>> owned_buffers(const Images& images) {
  std::vector<std::pair<address, address>> owned;
  for (unsigned int l = 0; l < images.width; ++l) {
    const Image& img = images[l];
    if (img.is_shared || !img.data || !img.width || !img.height || !img.depth || !img.spectrum) continue;
    owned.emplace_back(address_of(img.data), address_of(img.data + img.size()));
  }
  std::sort(owned.begin(), owned.end());
  return owned;
}

// Does the view lie whole inside one of the owned buffers?
bool is_inside_owned(const std::vector<std::pair<address, address>>& owned, const Image& view) {
  const address first = address_of(view.data), last = address_of(view.data + view.size());
  auto o = std::upper_bound(owned.begin(), owned.end(), std::make_pair(first, ~address(0)));
  if (o == owned.begin()) return false;
  --o;
  return first >= o->first && last <= o->second;
}

enum Detach_mode {
  copy_all,            // every view taken becomes an own image
  keep_list_views,     // views of images of the list stay, unregistered
  keep_watched_views,  // the same, registered again (the run goes on)
};

// The images of images whose values the views of taken borrow: first a view
// that covers a whole kept buffer takes it over, then, by the mode, views
// that lie inside an image of the list stay views, and the others copy
// their values. Returns the positions of the images left empty for want of
// memory.
std::vector<unsigned int> detach(Images& images, const std::vector<const float*>& taken, const Detach_mode mode) {
  std::vector<unsigned int> lost;
  if (taken.empty()) return lost;
  for (unsigned int l = 0; l < images.width; ++l)
    if (is_taken(taken, images[l])) adopt_kept_buffer(images[l]);
  const std::vector<std::pair<address, address>> owned =
      mode == copy_all ? std::vector<std::pair<address, address>>() : owned_buffers(images);
  for (unsigned int l = 0; l < images.width; ++l) {
    Image& img = images[l];
    if (!is_taken(taken, img)) continue;
    if (mode != copy_all && is_view(img) && is_inside_owned(owned, img)) {
      if (mode == keep_watched_views) register_view(images, img);
    } else if (!make_own(img)) {
      lost.push_back(l);
    }
  }
  release_kept_buffers();
  return lost;
}

}  // namespace

void register_view(const Images& images, const Image& view) {
  if (!view.is_shared || !view.data) return;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.add(&images, view.data);
  r.has_views.store(true);
  kelm::set_buffer_keeper(&keep_buffer);
}

void register_list_views(const Images& images) {
  bool has_view = false;
  for (unsigned int l = 0; l < images.width && !has_view; ++l) has_view = is_view(images[l]);
  if (!has_view) return;
  const std::vector<std::pair<address, address>> owned = owned_buffers(images);
  if (owned.empty()) return;
  for (unsigned int l = 0; l < images.width; ++l)
    if (is_view(images[l]) && is_inside_owned(owned, images[l])) register_view(images, images[l]);
}

bool is_outermost_run_on(const Images& images) {
  kelm::Mutex_lock lock(kelm::mutex_running_calls);
  const kelm_library::KelmList<void*>& runs = nuxa::nuxa_runs();
  unsigned int count = 0;
  for (unsigned int l = 0; l < runs.width; ++l)
    if (runs[l].size() == 7 && runs[l][1] == static_cast<const void*>(&images)) ++count;
  return count <= 1;
}

std::vector<unsigned int> detach_orphan_views(Images& images) {
  Registry& r = registry();
  if (!r.has_kept.load() || !is_outermost_run_on(images)) return {};
  return detach(images,
                take_entries(images, [](const Registry& reg, const float* data) {
                  return reg.kept_holding(data) != nullptr;
                }),
                keep_watched_views);
}

std::vector<unsigned int> detach_views_at_run_end(Images& images, const bool is_keeping_list_views) {
  if (!registry().has_views.load() || !is_outermost_run_on(images)) return {};
  return detach(images, take_entries(images, [](const Registry&, const float*) { return true; }),
                is_keeping_list_views ? keep_list_views : copy_all);
}

unsigned int registered_view_count() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return static_cast<unsigned int>(r.views_by_address.size());
}

unsigned int kept_buffer_count() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return static_cast<unsigned int>(r.kept.size());
}

}  // namespace nuxa_commands
