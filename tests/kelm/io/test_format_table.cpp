// The format table: every extension chooses one row per direction, rows that
// claim a reader or writer have one for every pixel type, rows of formats
// still to come and rows of the interpreter alone have none, and the
// extension rule of the loading and saving by name.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "kelm/io/formats/format.h"

using namespace kelm_library;
namespace formats = kelm_library::kelm::formats;

namespace {

TEST(FormatTable, EachExtensionChoosesOneRowPerDirection) {
  std::map<std::string, std::string> readers, writers, names;
  unsigned int count = 0;
  for (const formats::Format* const* f = formats::format_table(); *f; ++f, ++count) {
    const formats::Format& row = **f;
    EXPECT_TRUE(names.emplace(row.name, row.name).second) << row.name;
    for (const char* const* e = row.read_extensions; e && *e; ++e)
      EXPECT_TRUE(readers.emplace(*e, row.name).second) << *e << " read by " << readers[*e] << " and " << row.name;
    for (const char* const* e = row.write_extensions; e && *e; ++e)
      EXPECT_TRUE(writers.emplace(*e, row.name).second) << *e << " written by " << writers[*e] << " and " << row.name;
  }
  EXPECT_EQ(count, 33u);
  // The catch-all row takes no extension of its own.
  EXPECT_EQ(formats::catch_all_format().read_extensions, nullptr);
  EXPECT_EQ(formats::catch_all_format().write_extensions, nullptr);
}

TEST(FormatTable, RowsHaveTheirFunctionsOrWaitForThem) {
  for (const formats::Format* const* f = formats::format_table(); *f; ++f) {
    const formats::Format& row = **f;
    SCOPED_TRACE(row.name);
    // 3D objects, named lists and command files are read and written by
    // the interpreter, not by the image loaders and savers.
    const bool writes =
        (row.write_extensions || (row.flags & formats::catch_all)) && !(row.flags & formats::interpreter_only);
    if (row.flags & formats::interpreter_only) {
      EXPECT_EQ(row.read, nullptr);
      EXPECT_EQ(row.write.f32, nullptr);
    } else if (row.flags & formats::read_later) {
      EXPECT_EQ(row.read, nullptr);
      EXPECT_EQ(row.read_list, nullptr);
    } else if (row.read_extensions) {
      EXPECT_NE(row.read, nullptr);
      EXPECT_EQ(row.read_list != nullptr, (row.flags & formats::reads_lists) != 0);
    }
    const formats::Image_writer<unsigned char> first = row.write.u8;
    const formats::Image_writer<double> last = row.write.f64;
    if (row.flags & formats::write_later) {
      EXPECT_EQ(first, nullptr);
      EXPECT_EQ(last, nullptr);
      EXPECT_EQ(row.write_list.f32, nullptr);
    } else if (writes) {
      EXPECT_NE(formats::for_type<unsigned char>(row.write), nullptr);
      EXPECT_NE(formats::for_type<int64>(row.write), nullptr);
      EXPECT_NE(formats::for_type<double>(row.write), nullptr);
      EXPECT_EQ(formats::for_type<float>(row.write_list) != nullptr, (row.flags & formats::writes_lists) != 0);
    }
  }
}

TEST(FormatTable, ExtensionsMatchAsWholeWordsInAnyCase) {
  struct Case {
    const char* extension;
    const char* reader;  // row name, or null
    const char* writer;
  } cases[] = {
      {"png", "png", "png"},     {"PnG", "png", "png"},     {"pngx", nullptr, nullptr}, {"pn", nullptr, nullptr},
      {"png ", nullptr, nullptr}, {"TIF", "tif", "tif"},     {"tiff", "tif", "tif"},    {"rgba", nullptr, "rgba"},
      {"rgb", nullptr, "rgb"},   {"pbm", "pnm", nullptr},   {"pnk", "pnm", "pnk"},     {"txt", "dlm", "dlm"},
      {"C", nullptr, "cpp"},     {"KELMZ", "kelmz", "kelmz"}, {"", "unnamed", "unnamed"},     {"raw", nullptr, "raw"},
      {"ogv", "ogv", "ogv"}, {"MPEG", "video", "video"}, {"mpeg4", nullptr, nullptr}, {"gif", "gif", nullptr},
      {"yuv", nullptr, "yuv"},   {"nef", "dcraw", nullptr}, {"off", "off", "off"}, {"nxz", "nxz", "nxz"}, {"nuxa", "nuxa", nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.extension);
    const formats::Format* const r = formats::find_reader(k.extension);
    const formats::Format* const w = formats::find_writer(k.extension);
    EXPECT_EQ(r ? std::string(r->name) : "(none)", k.reader ? k.reader : "(none)");
    EXPECT_EQ(w ? std::string(w->name) : "(none)", k.writer ? k.writer : "(none)");
  }
}

TEST(FormatTable, ExtensionOfTheWholeName) {
  EXPECT_STREQ(formats::extension_of("photo.png"), "png");
  EXPECT_STREQ(formats::extension_of("archive.tar.gz"), "gz");
  EXPECT_STREQ(formats::extension_of("dir.old/photo"), "old/photo");
  EXPECT_STREQ(formats::extension_of("out."), "");
  EXPECT_STREQ(formats::extension_of("out"), "");
  EXPECT_STREQ(formats::extension_of("-.png"), "png");
}

}  // namespace
