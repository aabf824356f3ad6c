// The words taken from file names into temporary names and command lines:
// an extension only from the last path component and only when it is 1 to
// 15 letters and digits, so that no temporary name points outside the
// private folder; a codec only when it is one word.
#include <gtest/gtest.h>

#include <string>

#include "kelm/io/external.h"
#include "kelm/io/formats/video_ffmpeg.h"

using namespace kelm_library;

namespace {

TEST(ExternalNames, SafeExtensions) {
  struct Case {
    const char* name;
    const char* extension;
  } cases[] = {
      {"photo.png", "png"},        {"a.tar.GZ", "GZ"},        {"dir.old/photo", ""},    {"x/../y.tif", "tif"},
      {"photo.", ""},              {"photo", ""},             {"photo.png ", ""},       {"a.p/../../x", ""},
      {"a.ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"},               {"a.ABCDEFGHIJKLMNOP", ""},
      {"a.b$c", ""},               {"a.tif[0]", ""},          {"a.x;rm", ""},           {"", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(kelm::external::safe_extension(k.name), k.extension);
    EXPECT_EQ(kelm::external::safe_suffix(k.name), *k.extension ? std::string(".") + k.extension : std::string());
  }
  EXPECT_EQ(kelm::external::safe_extension(nullptr), "");
}

TEST(ExternalNames, CodecWords) {
  for (const char* codec : {"mpeg2video", "libx264", "h264_v4l2m2m", "FLV1", "libvpx-vp9"}) EXPECT_TRUE(kelm::external::is_codec_word(codec));
  for (const char* codec : {"", "mpeg4 -y", "-y", "a;b", "x/y", "copy\n"}) EXPECT_FALSE(kelm::external::is_codec_word(codec));
  EXPECT_FALSE(kelm::external::is_codec_word(nullptr));
}

}  // namespace
