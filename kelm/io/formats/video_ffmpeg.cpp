// ffmpeg for the video formats: the user's names with ffmpeg's "file:"
// protocol, the frames in a private folder, the video put in its place only
// when ffmpeg ended with status 0 and wrote something.
#include "kelm/io/formats/video_ffmpeg.h"

#include <cstring>
#include <map>

#include "kelm/core/mutex.h"
#include "kelm/io/external.h"
#include "kelm/io/process.h"
#include "kelm/io/tool_paths.h"

namespace kelm_library {
namespace kelm {
namespace external {

namespace {

// Takes what one line of `ffmpeg -h encoder=...` says into info:
// "    Supported framerates: 24000/1001 24/1 ..." and
// "    Supported pixel formats: yuv420p gbrp16le ...".
void take_encoder_line(const std::string& text, Encoder_info& info) {
  const std::size_t rates = text.find("Supported framerates:"), formats = text.find("Supported pixel formats:");
  if (rates != std::string::npos) {
    info.has_rate_list = true;
    const char* p = text.c_str() + rates + 21;
    unsigned int n = 0, d = 0;
    int used = 0;
    while (std::sscanf(p, " %u/%u%n", &n, &d, &used) == 2) {
      if (d == 1) info.rates.push_back(n);
      p += used;
    }
  }
  if (formats == std::string::npos) return;
  std::size_t at = formats + 24;
  while (at < text.size()) {
    const std::size_t begin = text.find_first_not_of(" \t\r\n", at);
    if (begin == std::string::npos) break;
    std::size_t end = text.find_first_of(" \t\r\n", begin);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(begin, end - begin);
    // rgb48le, rgba64be, gbrp16le, gray16be, yuv444p16le, ...
    if (word.find("48") != std::string::npos || word.find("64") != std::string::npos ||
        word.find("16le") != std::string::npos || word.find("16be") != std::string::npos)
      info.keeps_16_bits = true;
    // rgba, argb, bgra, abgr, rgba64be, ya8, ya16le, yuva420p, gbrap, ...
    if (word.find("rgba") != std::string::npos || word.find("argb") != std::string::npos ||
        word.find("bgra") != std::string::npos || word.find("abgr") != std::string::npos ||
        !word.compare(0, 2, "ya") || !word.compare(0, 4, "yuva") || !word.compare(0, 5, "gbrap"))
      info.keeps_alpha = true;
    at = end;
  }
}

// Asks ffmpeg what its encoder of codec takes; false when ffmpeg did not
// answer, with its reason in info.failure when it ran and failed.
bool ask_encoder(const char* codec, Encoder_info& info) {
  Command command(ffmpeg_path());
  command.add("-nostdin").add("-hide_banner").add("-h").add(std::string("encoder=") + codec);
  Command_pipe pipe(command, true);
  if (!pipe.stream()) return false;
  std::string line;
  char buffer[4096];
  while (std::fgets(buffer, sizeof(buffer), pipe.stream())) {
    line += buffer;
    if (!line.empty() && line.back() == '\n') {
      take_encoder_line(line, info);
      line.clear();
    }
  }
  take_encoder_line(line, info);
  if (pipe.close() == 0) return true;
  info = Encoder_info();
  info.failure = pipe.report().reason(ffmpeg_reason);
  return false;
}

}  // namespace

Encoder_info encoder_info(const char* codec) {
  static std::map<std::string, Encoder_info> known;
  const std::string key = std::string(ffmpeg_path()) + '\n' + (codec ? codec : "");
  {
    Mutex_lock guard(mutex_paths);
    const auto found = known.find(key);
    if (found != known.end()) return found->second;
  }
  Encoder_info info;
  // Kept only when ffmpeg answered: one that was not found yet may be later.
  if (!is_codec_word(codec) || !ask_encoder(codec, info)) return info;
  Mutex_lock guard(mutex_paths);
  return known.emplace(key, info).first->second;
}

std::string ffmpeg_reason(const std::string& errors) {
  std::string tagged, last;
  for (const std::string& line : text_lines(errors)) {
    last = line;
    // "[mpeg2video @ 0x55d0c8a2e780] Invalid pts (0) <= last (0)"
    const std::size_t close = line.find("] ");
    if (line[0] == '[' && close != std::string::npos && line.find(" @ 0x") < close) tagged = line.substr(close + 2);
  }
  return tagged.empty() ? last : tagged;
}

bool encode_video(const Encoding& e, const char* target, std::string& reason) {
  reason.clear();
  // The input rate is given before the input, and each frame is passed
  // through (no frame dropped or repeated to fit a rate of the muxer's).
  const std::string output = std::string(e.folder) + "/video" + safe_suffix(target);
  Command command(ffmpeg_path());
  command.add("-nostdin").add("-hide_banner").add("-loglevel").add("error");
  command.add("-f").add("image2").add("-framerate").add(std::to_string(e.fps)).add("-start_number").add("1");
  command.add("-i").add(std::string("file:") + e.folder + "/frame_%06d." + (e.has_alpha ? "pam" : "ppm"));
  command.add("-vcodec").add(e.codec).add("-b:v").add(std::to_string(e.bitrate) + "k");
  // Theora codes a frame equal to the one before as an empty packet, which
  // is not stored: a key frame each frame keeps them all.
  if (!std::strcmp(e.codec, "libtheora")) command.add("-g").add("1");
  // VP8 codes no alpha with its alternate reference frames.
  if (!std::strcmp(e.codec, "libvpx") && e.has_alpha) command.add("-auto-alt-ref").add("0");
  command.add("-fps_mode").add("passthrough").add("-f").add(e.muxer);
  command.add(std::string("file:") + output);
  Program_report report;
  if (command.run_keeping_errors(nullptr, report) != 0 || !has_output(output.c_str())) {
    // The video named as the target, the frames by their own names.
    reason = with_name(with_name(report.reason(ffmpeg_reason), output, target), std::string(e.folder) + "/", "");
    return false;
  }
  return publish_result(output.c_str(), target);
}

namespace {

// ffmpeg's name of a file: its file protocol, whatever protocol or option
// the name looks like.
std::string input_of(const char* filename) { return std::string("file:") + (*filename == '-' ? "./" : "") + filename; }

// Has ffmpeg the decoder (`ffmpeg -h decoder=name` describes it)? False,
// with ffmpeg's reason in failure, when it failed to answer.
bool has_decoder(const char* name, std::string& failure) {
  Command command(ffmpeg_path());
  command.add("-nostdin").add("-hide_banner").add("-h").add(std::string("decoder=") + name);
  Command_pipe pipe(command, true);
  if (!pipe.stream()) return false;
  char line[256] = {};
  const bool is_described = std::fgets(line, sizeof(line), pipe.stream()) && !std::strncmp(line, "Decoder ", 8);
  while (std::fgets(line, sizeof(line), pipe.stream())) {
  }
  if (pipe.close() == 0) return is_described;
  failure = pipe.report().reason(ffmpeg_reason);
  return false;
}

// The decoder that keeps the alpha of a VP8 or VP9 stream (ffmpeg's own
// decoders drop it): libvpx's, for a Matroska file whose first video stream
// says alpha_mode 1; else null. ffmpeg's reason goes to failure when it
// crashed describing the file or failed to describe the decoder: the alpha
// would be lost without a word.
const char* alpha_decoder(const char* filename, std::string& failure) {
  unsigned char head[4] = {};
  {
    File_closer in{std::fopen(filename, "rb")};
    if (!in.f || std::fread(head, 1, 4, in.f) != 4 || std::memcmp(head, "\x1a\x45\xdf\xa3", 4)) return nullptr;
  }
  // ffmpeg without an output describes its input, then fails.
  Command command(ffmpeg_path());
  command.add("-nostdin").add("-hide_banner").add("-i").add(input_of(filename));
  Program_report report;
  command.run_keeping_errors(nullptr, report);
  if (report.is_killed()) {
    failure = report.reason(ffmpeg_reason);
    return nullptr;
  }
  const std::string& text = report.errors;
  const std::size_t video = text.find(": Video: ");
  if (video == std::string::npos) return nullptr;
  const std::size_t next = text.find("  Stream #", video);
  const std::string stream = text.substr(video, next == std::string::npos ? std::string::npos : next - video);
  const std::size_t alpha = stream.find("alpha_mode");
  if (alpha == std::string::npos || stream.find_first_not_of(" :", alpha + 10) == std::string::npos ||
      stream[stream.find_first_not_of(" :", alpha + 10)] != '1')
    return nullptr;
  const char* const decoder = !stream.compare(9, 3, "vp9") ? "libvpx-vp9" : !stream.compare(9, 3, "vp8") ? "libvpx"
                                                                                                          : nullptr;
  return decoder && has_decoder(decoder, failure) ? decoder : nullptr;
}

}  // namespace

bool decode_video(const char* filename, const char* folder, std::string& reason) {
  reason.clear();
  Command command(ffmpeg_path());
  command.add("-nostdin").add("-hide_banner").add("-loglevel").add("error");
  std::string failure;
  if (const char* const decoder = alpha_decoder(filename, failure)) command.add("-c:v").add(decoder);
  if (!failure.empty()) {
    reason = failure;
    return false;
  }
  // Each decoded frame once (passthrough), not a frame repeated to fill a
  // constant rate that a raw stream's timestamps do not hold. PAM frames of
  // RGB, with alpha where the stream has it, of 8 bits or of 16 where it
  // has more.
  command.add("-i").add(input_of(filename)).add("-an").add("-fps_mode").add("passthrough");
  command.add("-vf").add("format=rgb24|rgba|rgb48be|rgba64be").add("-c:v").add("pam").add("-f").add("image2");
  command.add(std::string("file:") + folder + "/frame_%06d.pam");
  Program_report report;
  if (command.run_keeping_errors(nullptr, report) == 0) return true;
  reason = with_name(report.reason(ffmpeg_reason), std::string(folder) + "/", "");
  return false;
}

bool is_codec_word(const char* codec) {
  if (!codec || !is_alnum(*codec)) return false;
  for (const char* p = codec; *p; ++p)
    if (!is_alnum(*p) && *p != '_' && *p != '-') return false;
  return true;
}

}  // namespace external
}  // namespace kelm
}  // namespace kelm_library
