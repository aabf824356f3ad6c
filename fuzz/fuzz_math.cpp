// libFuzzer target for the math expression engine: any text either compiles
// and evaluates to values, or fails with the library's exception; never a
// crash, a hang or a sanitizer report. Each input is evaluated once over an
// image (vector form), once over the last image of a list as the interpreter
// does (with an ext() stand-in that changes the list), and used to fill a
// small multi-channel image, alone and as an image of that list. Loops that run too long are cancelled through
// the abort flag, as a user would.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "kelm/core/abort.h"
#include "kelm/core/list.h"
#include "kelm/math/math.h"

using namespace kelm_library;

namespace {

std::atomic<bool> abort_request(false);
std::atomic<long long> deadline(0);  // milliseconds of the steady clock; 0: none

long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::atomic<bool>* abort_reader() { return &abort_request; }

// The command line of ext() adds, removes or clears images of the list.
double ext_stand_in(char* line, const KelmList<float>& images) {
  KelmList<float>& list = const_cast<KelmList<float>&>(images);
  if (std::strstr(line, "add")) list.insert(Kelm<float>(2, 2, 1, 1, 1.0f));
  if (std::strstr(line, "rm") && list.width) list.remove(list.width - 1);
  if (std::strstr(line, "clear")) list.assign();
  return static_cast<double>(std::strlen(line));
}

void start_watchdog() {
  kelm::set_abort_flag_reader(abort_reader);
  kelm::set_math_ext_callback(ext_stand_in);
  std::thread([] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const long long d = deadline.load();
      if (d && now_ms() > d) abort_request = true;
    }
  }).detach();
}

}  // namespace

// Allocations beyond 1 GiB fail (the library reports them) rather than
// count as the fuzzer's out-of-memory.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=1024:allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::once_flag once;
  std::call_once(once, start_watchdog);
  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  kelm::Exception_mode_scope quiet(0);
  abort_request = false;
  deadline = now_ms() + 300;
  KelmList<float> list(2);
  list[0].assign(3, 2, 1, 1);
  for (unsigned int k = 0; k < 6; ++k) list[0][k] = static_cast<float>(k) - 2.5f;
  list[1].assign(2, 2, 1, 3);
  for (unsigned int k = 0; k < 12; ++k) list[1][k] = static_cast<float>(k % 5);
  Kelm<float> img(4, 3, 1, 2);
  for (unsigned int k = 0; k < img.size(); ++k) img[k] = static_cast<float>(k % 7);
  try {
    Kelm<double> out;
    img.eval(out, nullptr, text.c_str(), 1, 2, 0, 1, &list, &list);
  } catch (const KelmException&) {
  } catch (const KelmAbortException&) {
  }
  if (list.width) try {
      Kelm<double> out;
      Kelm<float>& last = list[list.width - 1];
      last.eval(out, &last, text.c_str(), 0, 0, 0, 0, &list, &list);
    } catch (const KelmException&) {
    } catch (const KelmAbortException&) {
    }
  try {
    Kelm<float> target(img, false);
    KelmList<float> images;
    images.assign(list, false);
    target.fill_from_expression(text.c_str(), true, true, &images, &images, "fill", nullptr);
  } catch (const KelmException&) {
  } catch (const KelmAbortException&) {
  }
  // The fill of an image of the list, as the interpreter does it: ext() may
  // take the image away while it is filled.
  try {
    KelmList<float> images;
    images.assign(list, false);
    images.insert(img);
    images[images.width - 1].fill_from_expression(text.c_str(), true, true, &images, &images, "fill", nullptr);
  } catch (const KelmException&) {
  } catch (const KelmAbortException&) {
  }
  deadline = 0;
  return 0;
}
