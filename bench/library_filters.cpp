// Times every filter of the dialog's script library at its default values on
// a 2400x1600 RGB photograph, one filter at a time, as the dialog applies it
// to one layer, and prints each time with its ratio to the command `blur 2`
// on the same picture in the same run (not a test: nothing is asserted).
// With -k, times Cancel instead: each filter runs on a thread of its own,
// as the plug-in runs it, and the abort flag is raised 0.3 s after the
// start and at a fifth, two, three and four fifths of its full time; the
// worst time from the flag to the end of the run is printed.
//
//   library_filters [-k] [-s WxH] [-f text]... [-o folder] [-c name] [-p file.png] [picture.png]
//     -k  time Cancel
//     -s  the picture's size (default 2400x1600)
//     -f  only the filters whose name or command holds this text (repeatable)
//     -o  save each result there, 800 pixels wide, as <command>.png
//     -c  print the command line of the filter of this name and stop
//     -p  save the 2400x1600 picture the filters would work on and stop
//   Without a readable picture, a picture of the same size is made here. The
//   filters that mix layers get the picture and its mirror image.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kelm/core/exception.h"
#include "nuxa/nuxa.h"
#include "tools/library_entries.h"

using kelm_library::Kelm;
using kelm_library::KelmList;

namespace {

unsigned int W = 2400, H = 1600;

int usage() {
  std::fprintf(stderr,
               "usage: library_filters [-k] [-s WxH] [-f text]... [-o folder] [-c name] [-p file.png] [picture.png]\n");
  return 2;
}

// A stand-in for a photograph when none is on the machine: smooth shapes,
// edges and fine texture, so that filters with data-dependent work still
// have some.
Kelm<float> made_picture() {
  Kelm<float> p(W, H, 1, 3);
  for (unsigned int y = 0; y < H; ++y)
    for (unsigned int x = 0; x < W; ++x) {
      const double u = x / double(W), v = y / double(H);
      const double disc = (u - 0.45) * (u - 0.45) + (v - 0.5) * (v - 0.5) < 0.06 ? 1 : 0;
      const double texture = 0.5 + 0.5 * std::sin(x * 0.37 + std::sin(y * 0.11) * 3) * std::cos(y * 0.23);
      p(x, y, 0, 0) = static_cast<float>(255 * (0.2 + 0.5 * u + 0.25 * disc) * (0.8 + 0.2 * texture));
      p(x, y, 0, 1) = static_cast<float>(255 * (0.3 + 0.4 * v * (1 - disc)) * (0.85 + 0.15 * texture));
      p(x, y, 0, 2) = static_cast<float>(255 * (0.6 - 0.4 * u * v + 0.2 * disc) * (0.9 + 0.1 * texture));
    }
  return p;
}

void clamp(Kelm<float>& p) {
  for (float& v : p) v = std::min(255.0f, std::max(0.0f, v));
}

Kelm<float> photograph(const char* path) {
  Kelm<float> p;
  if (path) {
    try {
      p.load(path);
    } catch (kelm_library::KelmException& e) {
      std::fprintf(stderr, "library_filters: %s: %s; a picture is made instead\n", path, e.what());
      p.assign();
    }
  }
  if (p.is_empty()) return made_picture();
  if (p.spectrum >= 3) p.channels(0, 2);
  else p.resize(-100, -100, -100, 3);
  p.resize(static_cast<int>(W), static_cast<int>(H), 1, 3, 5);  // bicubic
  clamp(p);
  return p;
}

struct Run {
  double seconds = 0;
  std::string error;
  KelmList<float> images;
};

// The filters that mix layers stop on a single one: they are given the
// picture and its mirror image, as two layers.
bool needs_two_layers(const std::string& error) { return error.find("needs two or more input layers") != std::string::npos; }

KelmList<char> layer_names(unsigned int count) {
  KelmList<char> names;
  const char* const name = "mode(alpha),opacity(100),pos(0,0),name(picture)";
  for (unsigned int l = 0; l < count; ++l)
    names.insert(Kelm<char>(name, static_cast<unsigned int>(std::strlen(name)) + 1, 1, 1, 1, false));
  return names;
}

Run run_line(nuxa& interpreter, const std::string& line, const Kelm<float>& picture, bool is_two_layers = false,
             std::atomic<bool>* abort = nullptr) {
  Run r;
  r.images.insert(picture);
  if (is_two_layers) r.images.insert(picture.get_mirror("x"));
  KelmList<char> names = layer_names(r.images.width);
  const auto t0 = std::chrono::steady_clock::now();
  try {
    interpreter.run(line.c_str(), r.images, names, nullptr, abort);
  } catch (nuxa_exception& e) {
    r.error = e.what();
  } catch (kelm_library::KelmException& e) {
    r.error = e.what();
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (r.error.empty() && (!r.images.width || r.images[0].is_empty())) r.error = "no image";
  return r;
}

// Seconds from the abort flag, raised `after` seconds after the start of a
// run on a thread of its own, to the end of the run (negative when the run
// had ended before the flag).
double cancel_latency(const std::string& line, const Kelm<float>& picture, bool is_two_layers, double after) {
  using Clock = std::chrono::steady_clock;
  std::unique_ptr<nuxa> interpreter(new nuxa(nullptr, nullptr, true));
  std::atomic<bool> abort(false), is_done(false);
  Clock::time_point end;
  std::thread run([&] {
    run_line(*interpreter, line, picture, is_two_layers, &abort);
    end = Clock::now();
    is_done = true;
  });
  std::this_thread::sleep_for(std::chrono::duration<double>(after));
  const Clock::time_point raised = Clock::now();
  const bool was_done = is_done;
  abort = true;
  run.join();
  return was_done ? -1 : std::chrono::duration<double>(end - raised).count();
}

struct Case {
  std::string folder, name, command, line;
};

// Cancel of every filter: its full time, then the worst latency of the
// flags raised along it.
int time_cancel(nuxa& interpreter, const std::vector<Case>& cases, const Kelm<float>& picture) {
  const std::string environment = library_entries::environment();
  std::printf("%ux%u RGB picture; Cancel at 0.3 s and at 1/5 .. 4/5 of each filter's time\n", W, H);
  std::printf("%-40s %-28s %9s %9s %9s\n", "filter", "command", "seconds", "worst", "raised at");
  std::vector<std::pair<double, std::string>> slow;
  std::vector<double> worsts;
  for (const Case& c : cases) {
    const std::string line = environment + c.line;
    Run r = run_line(interpreter, line, picture);
    const bool is_two_layers = needs_two_layers(r.error);
    if (is_two_layers) r = run_line(interpreter, line, picture, true);
    double worst = 0, at = 0;
    for (const double after : {0.3, 0.2 * r.seconds, 0.4 * r.seconds, 0.6 * r.seconds, 0.8 * r.seconds}) {
      if (after < 0.05 || after > r.seconds - 0.05) continue;
      const double latency = cancel_latency(line, picture, is_two_layers, after);
      if (latency > worst) worst = latency, at = after;
    }
    worsts.push_back(worst);
    std::printf("%-40s %-28s %9.3f %9.3f %9.3f%s%s\n", c.name.c_str(), c.command.c_str(), r.seconds, worst, at,
                r.error.empty() ? "" : "  failed: ", r.error.c_str());
    std::fflush(stdout);
    if (worst > 1) slow.emplace_back(worst, c.name + " (" + c.command + ")");
  }
  std::sort(worsts.begin(), worsts.end());
  std::sort(slow.rbegin(), slow.rend());
  std::printf("%u filters; median worst latency %.3f s; over 1 s: %u\n", static_cast<unsigned int>(worsts.size()),
              worsts.empty() ? 0.0 : worsts[worsts.size() / 2], static_cast<unsigned int>(slow.size()));
  for (const auto& s : slow) std::printf("  %-60s %8.3f s\n", s.second.c_str(), s.first);
  return 0;
}

void save_result(const std::string& folder, const std::string& command, const Kelm<float>& img) {
  Kelm<float> p = img;
  if (p.spectrum == 2 || p.spectrum > 4) p.channels(0, p.spectrum == 2 ? 0 : 3);
  const int w = 800, h = std::max(1, static_cast<int>(p.height * 800.0 / std::max(1u, p.width) + 0.5));
  p.resize(w, h, 1, -100, 2);
  clamp(p);
  p.save((folder + "/" + command + ".png").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> only;
  bool is_cancel = false;
  const char *folder = nullptr, *print_command = nullptr, *picture_file = nullptr, *path = nullptr;
  for (int a = 1; a < argc; ++a) {
    if (!std::strcmp(argv[a], "-k")) is_cancel = true;
    else if (a + 1 < argc && !std::strcmp(argv[a], "-s")) {
      if (std::sscanf(argv[++a], "%ux%u", &W, &H) != 2 || W < 8 || H < 8 || W > 20000 || H > 20000) return usage();
    }
    else if (a + 1 < argc && !std::strcmp(argv[a], "-f")) only.push_back(argv[++a]);
    else if (a + 1 < argc && !std::strcmp(argv[a], "-o")) folder = argv[++a];
    else if (a + 1 < argc && !std::strcmp(argv[a], "-c")) print_command = argv[++a];
    else if (a + 1 < argc && !std::strcmp(argv[a], "-p")) picture_file = argv[++a];
    else if (argv[a][0] == '-' || path) return usage();
    else path = argv[a];
  }
  const std::vector<library_entries::Entry> entries =
      library_entries::parse_entries(nuxa::decompress_standard_library().data);
  std::vector<Case> cases;
  for (const library_entries::Entry& e : entries) {
    if (e.command.compare(0, 3, "nx_") != 0 || e.folders.empty()) continue;
    Case c{library_entries::plain_text(e.folders[0]), library_entries::plain_text(e.name), e.command,
           library_entries::command_line(e.command, library_entries::parameter_values(e, library_entries::defaults))};
    if (print_command) {
      if (c.name == print_command) {
        std::printf("%s\n", c.line.c_str() + std::strlen("v -99 "));
        return 0;
      }
      continue;
    }
    bool is_kept = only.empty();
    for (const std::string& t : only) is_kept |= c.name.find(t) != std::string::npos || c.command.find(t) != std::string::npos;
    if (is_kept) cases.push_back(c);
  }
  if (print_command) {
    std::fprintf(stderr, "library_filters: no filter named '%s'\n", print_command);
    return 1;
  }
  try {
    const Kelm<float> picture = photograph(path);
    if (picture_file) {
      picture.save(picture_file);
      return 0;
    }
    nuxa interpreter(nullptr, nullptr, true);
    if (is_cancel) return time_cancel(interpreter, cases, picture);
    const std::string environment = library_entries::environment();
    // The reference: the fastest of five runs of `blur 2`, the first one
    // warming the caches and the thread pool.
    double reference = 1e30;
    for (int k = 0; k < 5; ++k)
      reference = std::min(reference, run_line(interpreter, environment + "v -99 blur 2", picture).seconds);
    std::printf("%ux%u RGB picture (%s); reference `blur 2` %.4f s\n", W, H, path ? path : "made here", reference);
    std::printf("%-24s %-40s %-28s %9s %9s\n", "folder", "filter", "command", "seconds", "/ blur 2");
    std::vector<std::pair<double, std::string>> slow;
    int failures = 0;
    double total = 0;
    for (const Case& c : cases) {
      Run r = run_line(interpreter, environment + c.line, picture);
      if (needs_two_layers(r.error)) r = run_line(interpreter, environment + c.line, picture, true);
      total += r.seconds;
      std::printf("%-24s %-40s %-28s %9.3f %9.1f%s%s\n", c.folder.c_str(), c.name.c_str(), c.command.c_str(), r.seconds,
                  r.seconds / reference, r.error.empty() ? "" : "  failed: ", r.error.c_str());
      std::fflush(stdout);
      if (!r.error.empty()) ++failures;
      else if (folder) save_result(folder, c.command, r.images[0]);
      if (r.seconds > 3) slow.emplace_back(r.seconds, c.name);
    }
    std::sort(slow.rbegin(), slow.rend());
    std::printf("%u filters, %.1f s in all, %d failed; over 3 s: %u\n", static_cast<unsigned int>(cases.size()), total,
                failures, static_cast<unsigned int>(slow.size()));
    for (const auto& s : slow) std::printf("  %-40s %8.3f s %9.1f\n", s.second.c_str(), s.first, s.first / reference);
  } catch (kelm_library::KelmException& e) {
    std::fprintf(stderr, "library_filters: %s\n", e.what());
    return 1;
  }
  return 0;
}
