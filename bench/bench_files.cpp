// Loading and saving a 4000x3000 RGB 8-bit picture as PPM and as PNG (zlib
// level 6, the libpng default, for every program), against libvips,
// ImageMagick 6 (MagickWand) and OpenCV, each single-threaded, through the
// same folder. This library loads into its float images and saves the float
// image the interpreter holds; the peers load and save their 8-bit images.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/rgb_picture.h"
#include "kelm/core/image.h"
#include "kelm/io/temporary.h"

#ifdef KELM_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#endif
#ifdef KELM_BENCH_VIPS
#include <vips/vips.h>
#endif
#ifdef KELM_BENCH_MAGICK
#include <wand/MagickWand.h>
#endif

using namespace kelm_library;

namespace {
using namespace bench_picture;

// The picture with whole values 0 to 254.
const Kelm<float>& picture() {
  static const Kelm<float> img = [] {
    Kelm<float> r(planar());
    // The cast drops the fraction, 123.7 becoming 123, so that the values fit 8-bit files without
    // rounding.
    for (float& v : r) v = static_cast<float>(static_cast<int>(v));
    return r;
  }();
  return img;
}

// The same picture for the peers, one byte a sample with the channels of a pixel together; the
// cast to unsigned char drops the fraction as picture() does. The attribute is there because a
// build without peers never calls it.
[[maybe_unused]] const std::vector<unsigned char>& interleaved_bytes() {
  static const std::vector<unsigned char> v = [] {
    std::vector<unsigned char> r(static_cast<std::size_t>(W) * H * S);
    for (unsigned int y = 0; y < H; ++y)
      for (unsigned int x = 0; x < W; ++x)
        for (unsigned int c = 0; c < S; ++c)
          r[(static_cast<std::size_t>(y) * W + x) * S + c] = static_cast<unsigned char>(value_at(x, y, c));
    return r;
  }();
  return v;
}

// A folder for the files of the benchmarks, with the reference files that
// the loading benchmarks read (written by this library).
const std::string& folder() {
  // The first call makes the folder and writes both reference files; later calls only return the
  // path. The benchmarks build their file names before their timed loops, so this work is not
  // measured.
  static const std::string f = [] {
    const char* const base = std::getenv("KELM_BENCH_FOLDER");
    std::string pattern = std::string(base ? base : "/tmp") + "/kelm_bench_files_XXXXXX";
    // mkdtemp replaces the six X in place, hence the writable pointer into the string. Without a
    // folder no case could run, so a failure ends the program.
    if (!mkdtemp(&pattern[0])) std::abort();
    // The exit handler must be a plain function, so its lambda cannot capture the path and reads
    // this static instead. The string is constructed before atexit is called, which means it is
    // destroyed only after the handler has run.
    static std::string removed;
    removed = pattern;
    std::atexit([] { kelm_library::kelm::remove_tree(removed.c_str()); });
    picture().save((pattern + "/picture.ppm").c_str());
    picture().save((pattern + "/picture.png").c_str());
    return pattern;
  }();
  return f;
}

std::string input(const char* format) { return folder() + "/picture." + format; }
// The peer is part of the name, as in out_kelm.png, so no program overwrites the file of another.
std::string output(const char* peer, const char* format) { return folder() + "/out_" + peer + "." + format; }

void kelm_load(benchmark::State& state, const char* format) {
  const std::string name = input(format);
  for (auto _ : state) {
    // A new image every time, so its allocation and release belong to the measured load.
    Kelm<float> img;
    img.load(name.c_str());
    benchmark::DoNotOptimize(img.data);
  }
}

void kelm_save(benchmark::State& state, const char* format) {
  const Kelm<float>& img = picture();
  const std::string name = output("kelm", format);
  // Every iteration writes the same file again; only the first one creates it.
  for (auto _ : state) img.save(name.c_str());
}

#ifdef KELM_BENCH_OPENCV
void opencv_load(benchmark::State& state, const char* format) {
  cv::setNumThreads(1);
  const std::string name = input(format);
  for (auto _ : state) {
    cv::Mat m = cv::imread(name, cv::IMREAD_COLOR);
    benchmark::DoNotOptimize(m.data);
  }
}

void opencv_save(benchmark::State& state, const char* format) {
  cv::setNumThreads(1);
  const cv::Mat m(H, W, CV_8UC3, const_cast<unsigned char*>(interleaved_bytes().data()));
  const std::string name = output("opencv", format);
  // A list of key and value pairs. It is passed for PNG alone, and PPM gets an empty list.
  const std::vector<int> level = {cv::IMWRITE_PNG_COMPRESSION, 6};
  for (auto _ : state) cv::imwrite(name, m, std::string(format) == "png" ? level : std::vector<int>());
}
#endif

#ifdef KELM_BENCH_VIPS
// Starts libvips once, at the first call, and keeps the outcome; VIPS_INIT returns nonzero on
// failure. Each vips case asks this before it touches the library.
bool vips_ready() {
  static const bool ready = [] {
    setenv("VIPS_CONCURRENCY", "1", 1);
    if (VIPS_INIT("bench_files")) return false;
    vips_concurrency_set(1);
    // The operation cache could answer a repeated load of the same file from memory, so it is
    // switched off and every iteration does the work again.
    vips_cache_set_max(0);
    return true;
  }();
  return ready;
}

void vips_load(benchmark::State& state, const char* format) {
  if (!vips_ready()) return state.SkipWithError("libvips did not start");
  const std::string name = input(format);
  for (auto _ : state) {
    VipsImage* in = vips_image_new_from_file(name.c_str(), nullptr);
    // Opening a file reads little more than its header, and the pixels are computed on demand; the
    // copy to memory forces the decoding. A failed open leaves m null too, so one test covers both
    // errors.
    VipsImage* m = in ? vips_image_copy_memory(in) : nullptr;  // the pixels decoded
    if (!m) {
      state.SkipWithError(vips_error_buffer());
      if (in) g_object_unref(in);
      // SkipWithError does not leave the loop by itself.
      break;
    }
    benchmark::DoNotOptimize(m);
    g_object_unref(m);
    g_object_unref(in);
  }
}

// PNG rows filtered as libpng chooses by default (all filters), like the
// other programs; vips_nofilter is vips's own default (no filter).
void vips_write(benchmark::State& state, const char* format, bool is_filtered) {
  if (!vips_ready()) return state.SkipWithError("libvips did not start");
  const std::vector<unsigned char>& v = interleaved_bytes();
  // The image refers to the vector's memory without copying it. That holds because the vector is a
  // static that outlives the image.
  VipsImage* in = vips_image_new_from_memory(v.data(), v.size(), W, H, S, VIPS_FORMAT_UCHAR);
  const std::string name = output("vips", format);
  for (auto _ : state) {
    // PPM goes by the suffix of the file name. Both PNG forms use level 6 and differ only in the
    // filter option; the null pointer ends each list of options.
    const int failed = std::string(format) != "png" ? vips_image_write_to_file(in, name.c_str(), nullptr)
                       : is_filtered ? vips_pngsave(in, name.c_str(), "compression", 6, "filter",
                                                    VIPS_FOREIGN_PNG_FILTER_ALL, nullptr)
                                     : vips_pngsave(in, name.c_str(), "compression", 6, nullptr);
    if (failed) {
      state.SkipWithError(vips_error_buffer());
      break;
    }
  }
  g_object_unref(in);
}
void vips_save(benchmark::State& state, const char* format) { vips_write(state, format, true); }
// Registered by hand, since the filter matters for PNG alone and FILE_CASES would also ask for a
// PPM form.
void png_save_vips_nofilter(benchmark::State& state) { vips_write(state, "png", false); }
BENCHMARK(png_save_vips_nofilter)->Name("file_png_save/vips_nofilter")->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

#ifdef KELM_BENCH_MAGICK
// The static runs the start-up once for all the cases, and the thread limit is set after the
// library has started. Handing the flag to DoNotOptimize gives the variable a use.
void magick_ready() {
  static const bool ready = [] {
    MagickWandGenesis();
    SetMagickResourceLimit(ThreadResource, 1);
    return true;
  }();
  benchmark::DoNotOptimize(ready);
}

void magick_load(benchmark::State& state, const char* format) {
  magick_ready();
  const std::string name = input(format);
  for (auto _ : state) {
    MagickWand* w = NewMagickWand();
    if (MagickReadImage(w, name.c_str()) == MagickFalse) {
      state.SkipWithError("MagickReadImage failed");
      DestroyMagickWand(w);
      break;
    }
    DestroyMagickWand(w);
  }
}

void magick_save(benchmark::State& state, const char* format) {
  magick_ready();
  MagickWand* w = NewMagickWand();
  // The wand is filled once, before the timing, from bytes in the order red, green, blue; the loop
  // then only encodes and writes.
  MagickConstituteImage(w, W, H, "RGB", CharPixel, interleaved_bytes().data());
  MagickSetImageDepth(w, 8);
  // Quality 65: zlib level 6 with adaptive filters.
  MagickSetImageCompressionQuality(w, 65);
  const std::string name = output("magick", format);
  for (auto _ : state)
    if (MagickWriteImage(w, name.c_str()) == MagickFalse) {
      state.SkipWithError("MagickWriteImage failed");
      break;
    }
  DestroyMagickWand(w);
}
#endif

// Makes and registers four cases for one peer, which must have functions peer_load and peer_save
// taking the state and the format. FILE_CASES(vips), for example, defines ppm_load_vips, which
// calls vips_load with "ppm" and is reported as file_ppm_load/vips. Each case runs for at least
// two seconds.
#define FILE_CASES(peer)                                                                                     \
  void ppm_load_##peer(benchmark::State& s) { peer##_load(s, "ppm"); }                                      \
  void ppm_save_##peer(benchmark::State& s) { peer##_save(s, "ppm"); }                                      \
  void png_load_##peer(benchmark::State& s) { peer##_load(s, "png"); }                                      \
  void png_save_##peer(benchmark::State& s) { peer##_save(s, "png"); }                                      \
  BENCHMARK(ppm_load_##peer)->Name("file_ppm_load/" #peer)->Unit(benchmark::kMillisecond)->MinTime(2.0);     \
  BENCHMARK(ppm_save_##peer)->Name("file_ppm_save/" #peer)->Unit(benchmark::kMillisecond)->MinTime(2.0);     \
  BENCHMARK(png_load_##peer)->Name("file_png_load/" #peer)->Unit(benchmark::kMillisecond)->MinTime(2.0);     \
  BENCHMARK(png_save_##peer)->Name("file_png_save/" #peer)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Always registered; the peers follow only where the build defines their macros, the same ones
// that guard their functions above.
FILE_CASES(kelm)
#ifdef KELM_BENCH_OPENCV
FILE_CASES(opencv)
#endif
#ifdef KELM_BENCH_VIPS
FILE_CASES(vips)
#endif
#ifdef KELM_BENCH_MAGICK
FILE_CASES(magick)
#endif

}  // namespace
