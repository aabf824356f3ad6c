// Process-wide registries of the interpreter: the abort flags of the runs
// (one current registration per thread), the list of running calls of the
// item loop, and the edit distance behind the "did you mean" proposal.
#include <pthread.h>

#include <cstring>
#include <vector>

#include "kelm/core/mutex.h"
#include "nuxa/nuxa.h"

using namespace kelm_library;

namespace {

// One registration: the thread that made it, the interpreter on whose
// behalf, and the flag. The newest registration of a thread is its current
// one; removing it brings back the one made before it.
struct Abort_entry {
  pthread_t thread;
  const void* owner;
  std::atomic<bool>* flag;
};

std::vector<Abort_entry>& abort_registry() {
  static std::vector<Abort_entry>* const registry = new std::vector<Abort_entry>;
  return *registry;
}

std::atomic<bool>& never_set() {
  static std::atomic<bool> flag(false);
  return flag;
}

}  // namespace

std::atomic<bool>* nuxa::process_abort_flag(std::atomic<bool>* flag, const void* owner) {
  const pthread_t self = pthread_self();
  kelm::Mutex_lock lock(kelm::mutex_abort_registry);
  std::vector<Abort_entry>& registry = abort_registry();
  if (flag) {
    for (std::size_t l = 0; l < registry.size(); ++l)
      if (registry[l].owner == owner && pthread_equal(registry[l].thread, self)) {
        registry.erase(registry.begin() + static_cast<std::ptrdiff_t>(l));
        break;
      }
    registry.push_back(Abort_entry{self, owner, flag});
    return flag;
  }
  for (std::size_t l = registry.size(); l > 0; --l)
    if (pthread_equal(registry[l - 1].thread, self)) return registry[l - 1].flag;
  return &never_set();
}

void nuxa::remove_abort_flags(const void* owner) {
  kelm::Mutex_lock lock(kelm::mutex_abort_registry);
  std::vector<Abort_entry>& registry = abort_registry();
  for (std::size_t l = registry.size(); l > 0; --l)
    if (registry[l - 1].owner == owner) registry.erase(registry.begin() + static_cast<std::ptrdiff_t>(l - 1));
}

kelm_library::KelmList<void*>& nuxa::nuxa_runs() {
  static Images<void*>* const runs = new Images<void*>;
  return *runs;
}

namespace {

void record_values(const nuxa::Run_record& r, void* values[7]) {
  values[0] = r.interpreter;
  values[1] = r.images;
  values[2] = r.image_names;
  values[3] = r.parent_images;
  values[4] = r.parent_image_names;
  values[5] = const_cast<unsigned int*>(r.scope_sizes);
  values[6] = const_cast<nuxa::Selection*>(r.run_selection);
}

}  // namespace

void nuxa::register_run(const Run_record& record) {
  void* values[7];
  record_values(record, values);
  const Image<void*> entry(values, 1, 7, 1, 1, false);
  kelm::Mutex_lock lock(kelm::mutex_running_calls);
  nuxa_runs().insert(entry);
}

void nuxa::unregister_run(const Run_record& record) {
  void* values[7];
  record_values(record, values);
  kelm::Mutex_lock lock(kelm::mutex_running_calls);
  Images<void*>& runs = nuxa_runs();
  for (unsigned int l = runs.width; l > 0; --l) {
    const Image<void*>& e = runs[l - 1];
    if (e.size() == 7 && !std::memcmp(e.data, values, sizeof(values))) {
      runs.remove(l - 1);
      return;
    }
  }
}

bool nuxa::find_run(const Images<float>& images, Run_record& record) {
  kelm::Mutex_lock lock(kelm::mutex_running_calls);
  const Images<void*>& runs = nuxa_runs();
  for (unsigned int l = runs.width; l > 0; --l) {
    const Image<void*>& e = runs[l - 1];
    if (e.size() == 7 && e[1] == static_cast<const void*>(&images)) {
      record.interpreter = static_cast<nuxa*>(e[0]);
      record.images = static_cast<Images<float>*>(e[1]);
      record.image_names = static_cast<Texts*>(e[2]);
      record.parent_images = static_cast<Images<float>*>(e[3]);
      record.parent_image_names = static_cast<Texts*>(e[4]);
      record.scope_sizes = static_cast<const unsigned int*>(e[5]);
      record.run_selection = static_cast<const Selection*>(e[6]);
      return true;
    }
  }
  return false;
}

int nuxa::levenshtein_distance(const char* s, const char* t) {
  if (!s) s = "";
  if (!t) t = "";
  const std::size_t ls = std::strlen(s), lt = std::strlen(t);
  if (!ls) return static_cast<int>(lt);
  if (!lt) return static_cast<int>(ls);
  // d(i, j): distance between the suffixes s[i..] and t[j..], computed from
  // the ends row by row (row i needs only row i + 1).
  std::vector<int> next(lt + 1), cur(lt + 1);
  for (std::size_t j = 0; j <= lt; ++j) next[j] = static_cast<int>(lt - j);
  for (std::size_t i = ls; i-- > 0;) {
    cur[lt] = static_cast<int>(ls - i);
    for (std::size_t j = lt; j-- > 0;) {
      if (s[i] == t[j]) {
        cur[j] = next[j + 1];
      } else {
        int m = next[j + 1];
        if (cur[j + 1] < m) m = cur[j + 1];
        if (next[j] < m) m = next[j];
        cur[j] = 1 + m;
      }
    }
    cur.swap(next);
  }
  return next[0];
}
