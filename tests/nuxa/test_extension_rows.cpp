// Every extension of a row of the format table behaves like the row's first
// one, in the interpreter's output and input: the same options accepted or
// refused, the same messages, the same numbered names, the same bytes
// written (or, for the rows whose extensions name different containers of
// the same values, the same values read back), and the same images read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/list.h"
#include "kelm/io/formats/format.h"
#include "tests/kelm/io/program_helpers.h"
#include "tests/nuxa/file_helpers.h"
#include "tests/nuxa/run_helper.h"

using nuxa_test::bytes_of;
using nuxa_test::files_in;
using nuxa_test::replaced;
using nuxa_test::without_addresses;
using nuxa_test::Run_result;
using nuxa_test::Runner;
namespace formats = kelm_library::kelm::formats;

namespace {

std::vector<std::string> words(const char* const* list) {
  std::vector<std::string> v;
  for (; list && *list; ++list) v.push_back(*list);
  return v;
}

// The extensions of a row in each direction: the output takes the writer's
// list (the reader's for a row written by the catch-all), the input the
// reader's (the writer's for a row read by the interpreter alone).
std::vector<std::string> extensions_of(const formats::Format& row, bool is_output) {
  std::vector<std::string> first = words(is_output ? row.write_extensions : row.read_extensions);
  return first.empty() ? words(is_output ? row.read_extensions : row.write_extensions) : first;
}

struct Row_case {
  const formats::Format* row;
  bool is_output;
};

std::vector<Row_case> row_cases() {
  std::vector<Row_case> cases;
  for (const formats::Format* const* f = formats::format_table(); *f; ++f)
    for (const bool is_output : {true, false})
      if (extensions_of(**f, is_output).size() > 1) cases.push_back({*f, is_output});
  return cases;
}

// The text with the extension written EXT where it stands for the file's
// extension (in names, numbered ones too, and in the words that name the
// format), the folder written '@' and addresses "0x?".
std::string neutral(std::string text, const std::string& ext, const std::string& folder) {
  std::string upper = ext;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  text = replaced(text, folder, "@");
  text = replaced(text, "." + ext + "'", ".EXT'");
  text = replaced(text, " " + ext + " file", " EXT file");
  text = replaced(text, " " + upper + " files", " EXT files");
  text = replaced(text, "format '" + ext + "'", "format 'EXT'");
  return without_addresses(text);
}

// A file name (numbered ones too: "x_000001.ext") with its extension
// written EXT.
std::string neutral_name(std::string name, const std::string& ext) {
  if (name.size() > ext.size() + 1 && !name.compare(name.size() - ext.size() - 1, std::string::npos, "." + ext))
    name.replace(name.size() - ext.size(), ext.size(), "EXT");
  return name;
}

std::string values_of(const nuxa_test::Images& list) {
  std::string s;
  for (unsigned int l = 0; l < list.width; ++l) {
    s += std::to_string(list[l].width) + "x" + std::to_string(list[l].height) + "x" + std::to_string(list[l].depth) +
         "x" + std::to_string(list[l].spectrum) + ":";
    s.append(reinterpret_cast<const char*>(list[l].data), list[l].size() * sizeof(float));
  }
  return s;
}

// What the library reads back from a file written from images: the sizes
// of what it reads, and whether its values are those of the images (within
// what a lossy codec changes).
std::string values_read(const std::string& file, const nuxa_test::Images& images) {
  kelm_library::kelm::Exception_mode_scope quiet(0);
  kelm_library::KelmList<float> list;
  try {
    list.load(file.c_str());
  } catch (const kelm_library::KelmException&) {
    return "refused";
  }
  std::string s;
  for (unsigned int l = 0; l < list.width; ++l) {
    const nuxa_test::Image& img = list[l];
    s += std::to_string(img.width) + "x" + std::to_string(img.height) + "x" + std::to_string(img.depth) + "x" +
         std::to_string(img.spectrum);
    if (l < images.width && img.size() == images[l].size()) {
      double error = 0;
      for (unsigned int i = 0; i < img.size(); ++i) error += std::fabs(img[i] - images[l][i]);
      s += error / img.size() < 8 ? " close" : " far";
    }
  }
  return s;
}

// Two smooth images of 32 x 16 (a size every video codec takes) with three
// channels in 0..255.
nuxa_test::Images pictures() {
  nuxa_test::Images images(2);
  for (unsigned int l = 0; l < 2; ++l) {
    images[l].assign(32, 16, 1, 3);
    for (unsigned int c = 0; c < 3; ++c)
      for (unsigned int y = 0; y < 16; ++y)
        for (unsigned int x = 0; x < 32; ++x) images[l](x, y, 0, c) = static_cast<float>(x * 5 + y * 3 + c * 40 + l * 20);
  }
  return images;
}

// Everything one line of output shows under a name of extension ext: its
// messages, error, the files written with their bytes, or the values read
// back from the files of that extension when by_values.
std::string output_outcome(const std::string& ext, const std::string& selection, const std::string& options,
                           bool by_values) {
  nuxa_test::Temp_folder folder("nuxa_rows");
  const std::string line = "o" + selection + " " + folder.file(("x." + ext).c_str()) + options;
  Runner runner;
  const Run_result r = runner.run(line.c_str(), pictures());
  std::string s = neutral(r.console, ext, folder.path()) + "|" + neutral(r.error, ext, folder.path());
  for (const std::string& name : files_in(folder.path())) {
    const std::string shown = neutral_name(name, ext);
    if (by_values) {
      if (shown.size() > 4 && !shown.compare(shown.size() - 4, 4, ".EXT"))
        s += "|" + shown + "=" + values_read(folder.file(name.c_str()), pictures());
    } else {
      s += "|" + shown + "=" + bytes_of(folder.file(name.c_str()));
    }
  }
  return s;
}

// Everything one line of input shows for the file of source's bytes under a
// name of extension ext.
std::string input_outcome(const std::string& source, const std::string& ext, const std::string& options) {
  nuxa_test::Temp_folder folder("nuxa_rows");
  const std::string file = folder.file(("x." + ext).c_str());
  nuxa_test::write_file(file, source);
  Runner runner;
  const Run_result r = runner.run(("i " + file + options).c_str());
  std::string s = neutral(r.console, ext, folder.path()) + "|" + neutral(r.error, ext, folder.path()) + "|" +
                  values_of(r.images);
  for (const std::string& name : r.names) s += "|" + neutral_name(neutral(name, ext, folder.path()), ext);
  return s;
}

// The bytes of a file of the row's format, written by output under the
// first extension of the row (nothing readable when it cannot be written).
std::string source_of(const std::string& ext) {
  nuxa_test::Temp_folder folder("nuxa_rows");
  const std::string file = folder.file(("x." + ext).c_str());
  Runner runner;
  runner.run(("o[0] " + file).c_str(), pictures());
  const std::string bytes = bytes_of(file);
  return bytes == "<missing>" ? std::string("not a file of any format") : bytes;
}

class ExtensionsOfARow : public testing::TestWithParam<Row_case> {};

TEST_P(ExtensionsOfARow, BehaveLikeTheFirst) {
  const formats::Format& row = *GetParam().row;
  const std::vector<std::string> extensions = extensions_of(row, GetParam().is_output);
  if (GetParam().is_output) {
    // The extensions of videos name containers, and Analyze's a pair of
    // files or a single one, and medcon writes new identifiers in each
    // DICOM file: the values read back are what they share.
    const bool by_values = row.output_form == formats::output_video || &row == &formats::analyze_format() ||
                           &row == &formats::dicom_format();
    static const char* const selections[] = {"[0]", "[0,1]"};
    static const char* const option_sets[] = {"", ",50", ",uchar", ",uchar,lzw,1", ",10,2", ",bogus"};
    for (const char* const selection : selections)
      for (const char* const options : option_sets) {
        // A video of each extension costs a second: the options that
        // matter to videos only.
        if (row.output_form == formats::output_video && std::strcmp(options, "") && std::strcmp(options, ",10,2"))
          continue;
        const std::string first = output_outcome(extensions[0], selection, options, by_values);
        for (std::size_t k = 1; k < extensions.size(); ++k) {
          SCOPED_TRACE("o" + std::string(selection) + " x." + extensions[k] + options);
          EXPECT_EQ(output_outcome(extensions[k], selection, options, by_values), first) << "first: " << extensions[0];
        }
      }
  } else {
    // Analyze's and PAR/REC's extensions name the two files of a pair (or
    // a pair and a single file): a file is not read like its companion.
    if (&row == &formats::analyze_format() || &row == &formats::parrec_format()) return;
    const std::string source = source_of(extensions[0]);
    static const char* const option_sets[] = {"", ",1", ",0,1", ",abc"};
    for (const char* const options : option_sets) {
      const std::string first = input_outcome(source, extensions[0], options);
      for (std::size_t k = 1; k < extensions.size(); ++k) {
        SCOPED_TRACE("i x." + extensions[k] + options);
        EXPECT_EQ(input_outcome(source, extensions[k], options), first) << "first: " << extensions[0];
      }
    }
  }
}

void PrintTo(const Row_case& k, std::ostream* os) { *os << k.row->name << (k.is_output ? " output" : " input"); }

std::string case_name(const testing::TestParamInfo<Row_case>& info) {
  return std::string(info.param.row->name) + (info.param.is_output ? "_output" : "_input");
}

INSTANTIATE_TEST_SUITE_P(Rows, ExtensionsOfARow, testing::ValuesIn(row_cases()), case_name);

// The output of a name of the first extension and of a name of another
// one, as a user writes them: the options of the format are taken by both.
TEST(ExtensionsOfARow, JpegOptionsUnderEveryName) {
  KELM_NEEDS_PROGRAM("convert", "imagemagick");
  nuxa_test::Temp_folder folder("nuxa_rows");
  Runner runner;
  const Run_result r = runner.run(("o[0] " + folder.file("b.jpe") + ",50").c_str(), pictures());
  EXPECT_FALSE(r.is_error) << r.error;
  EXPECT_NE(r.console.find("Output image [0] as jpe file '" + folder.file("b.jpe") + "', with quality 50%"),
            std::string::npos)
      << r.console;
}

}  // namespace
