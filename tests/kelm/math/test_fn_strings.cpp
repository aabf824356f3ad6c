// String, file and date functions: concatenation, numbers read from and
// written to strings (round trips), dates and file queries, which never open
// the path (a FIFO does not block them).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "helpers.h"

using namespace kelm_test;

namespace {

// Checks string, date and file functions, with strings handled as vectors of character codes.
// head() keeps at most the first n elements, so that a test can leave the rest of a longer result
// unasserted, and text_of() turns codes back into text that can be compared with a literal.
// Numbers are written with vtos() and read back with stov(), both from constants and from a
// variable. The file queries run on fixed system paths and on a temporary folder that Temp_folder
// creates and removes.
std::vector<double> head(const std::vector<double>& v, std::size_t n) {
  return std::vector<double>(v.begin(), v.begin() + static_cast<long>(std::min(n, v.size())));
}

// The text held by a vector of codes, up to its first 0.
std::string text_of(const std::vector<double>& v) {
  std::string res;
  for (const double c : v) {
    if (c == 0) break;
    res.push_back(static_cast<char>(c));
  }
  return res;
}

// Owns a fresh folder for the life of the object. The destructor knows just the two names "file"
// and "fifo"; since rmdir() removes only empty folders, a test that creates another name has to
// add it there.
struct Temp_folder {
  std::string path;
  Temp_folder() {
    // mkdtemp() writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/kelm_fn_XXXXXX";
    path = mkdtemp(name);
  }
  ~Temp_folder() {
    std::remove((path + "/file").c_str());
    std::remove((path + "/fifo").c_str());
    rmdir(path.c_str());
  }
};

}  // namespace

TEST(MathFnStrings, Concatenation) {
  // The last argument is the size of the result, not text: a larger size leaves zeros after the
  // joined codes, a smaller one cuts them.
  EXPECT_EQ(head(evv("cats([97,98],[99,100],8)"), 5), (std::vector<double>{97, 98, 99, 100, 0}));
  EXPECT_EQ(evv("cats([97,98],[99,100],8)").size(), 8U);
  EXPECT_EQ(evv("cats([97,98],[99,100],3)"), (std::vector<double>{97, 98, 99}));
  EXPECT_EQ(evv("cats(65,66,3)"), (std::vector<double>{65, 66, 0}));
  EXPECT_EQ(head(evv("cats([97,0,98],3)"), 2), (std::vector<double>{97, 0}));
  EXPECT_EQ(text_of(evv("cats('ab',67,'de',6)")), "abCde");
  EXPECT_EQ(evv("cats('ab',67,'de',6)")[5], 0);
  EXPECT_NE(error_of("cats([97,98],0)").find("Function 'cats()': Second argument (of type 'scalar') is not a "
                                             "strictly positive integer constant"),
            std::string::npos);
  EXPECT_NE(error_of("cats([97,98],2.5)").find("Second argument"), std::string::npos);
  // With a single argument, that argument is taken as the size, so the message names the first
  // one.
  EXPECT_NE(error_of("cats(x)").find("First argument"), std::string::npos);
}

TEST(MathFnStrings, ReadingAndWritingNumbers) {
  // The second argument is the start offset, so '12.5' from 1 reads "2.5". A nonzero third
  // argument refuses trailing text, and a start outside the string gives NaN. A plain number is
  // one character code: 55 is '7'.
  const struct { const char* text; double value; } cases[] = {
    {"stov('12.5')", 12.5}, {"stov('12.5',1)", 2.5}, {"stov('12abc')", 12}, {"stov('  42')", 42},
    {"stov('42abc',0,0)", 42}, {"stov(55)", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(ev(c.text), c.value) << c.text;
  for (const char* text : {"stov('12abc',0,1)", "stov('12abc',5)", "stov('12abc',-1)", "stov('x')", "stov(65)"})
    EXPECT_TRUE(std::isnan(ev(text))) << text;

  EXPECT_EQ(evv("vtos(2,0,8)")[0], 50);
  EXPECT_EQ(evv("vtos(2,0,8)")[1], 0);
  EXPECT_EQ(text_of(evv("vtos(3.14159,3)")), "3.14");
  // Elements are joined with a comma, code 44.
  EXPECT_EQ(head(evv("vtos([1,2],-1)"), 4), (std::vector<double>{49, 44, 50, 0}));
  EXPECT_EQ(text_of(evv("vtos(1/3,-7)")), "0.333333");
  // The default size holds any value written in full.
  EXPECT_EQ(evv("vtos(1/3)").size(), 24U);
  // This text has exactly 24 characters and fills the default size, leaving no room for a closing
  // 0.
  EXPECT_EQ(text_of(evv("vtos(-1.2345678901234568e-300)")), "-1.2345678901234568e-300");
  // Three elements of 24 characters and two commas make 74.
  EXPECT_EQ(evv("vtos([1,2,3])").size(), 74U);
  // At most 64 significant digits are written.
  EXPECT_EQ(text_of(evv("vtos(5e-324,100,200)")).size(), 70U);
  // Text written with all digits reads back as the same number.
  for (const double v : {1.0 / 3, -2.5e-300, 1e308, 123456789.125, -0.1}) {
    char expr[96];
    std::snprintf(expr, sizeof(expr), "stov(vtos(%.17g))", v);
    EXPECT_EQ(ev(expr), v) << expr;
    std::snprintf(expr, sizeof(expr), "stov(vtos(x))");
    // The same round trip with the number in a variable, so that it is done at run time.
    EXPECT_EQ(ev(expr, v), v);
  }
  EXPECT_NE(error_of("vtos(1,[1,2])").find("Function 'vtos()': Second argument has invalid type"),
            std::string::npos);
  EXPECT_NE(error_of("stov('1',[1])").find("Function 'stov()': Second argument"), std::string::npos);
}

TEST(MathFnStrings, DatesAndFiles) {
  const std::time_t now = std::time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  EXPECT_EQ(evv("date()").size(), 7U);
  // tm_year counts from 1900. Comparing only the year keeps the check independent of the seconds
  // that pass between the two clock readings.
  EXPECT_EQ(ev("date(0)"), t.tm_year + 1900);
  EXPECT_EQ(evv("date([0,1])")[0], t.tm_year + 1900);
  // An unknown field number gives -1, as does a path that does not exist.
  EXPECT_EQ(ev("date(9)"), -1);
  EXPECT_EQ(ev("date(0,/no/such/file)"), -1);
  EXPECT_EQ(ev("fsize(/no/such/file)"), -1);
  EXPECT_EQ(ev("fsize()"), -1);
  EXPECT_EQ(ev("isdir(/tmp)"), 1);
  EXPECT_EQ(ev("isfile(/tmp)"), 0);
  EXPECT_EQ(ev("isfile()"), 0);
  // The blank belongs to the path here, so no such folder is found. fsize() below accepts blanks
  // around its path.
  EXPECT_EQ(ev("isdir( /tmp)"), 0);

  Temp_folder dir;
  const std::string file = dir.path + "/file", fifo = dir.path + "/fifo";
  std::FILE* f = std::fopen(file.c_str(), "wb");
  // If this fails the test returns at once, and the destructor of dir still removes the folder.
  ASSERT_TRUE(f);
  std::fputs("0123456789", f);
  // Closing flushes the ten bytes, so that the size query sees them on disk.
  std::fclose(f);
  EXPECT_EQ(ev(("fsize(" + file + ")").c_str()), 10);
  EXPECT_EQ(ev(("fsize( " + file + " )").c_str()), 10);
  EXPECT_EQ(ev(("isfile(" + file + ")").c_str()), 1);
  EXPECT_EQ(ev(("date(0," + file + ")").c_str()), t.tm_year + 1900);
  // A FIFO without writer: opening it would block; the queries do not.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ev(("fsize(" + fifo + ")").c_str()), -1);
  // isfile() is 1 for a FIFO too, while fsize() gives -1 for it.
  EXPECT_EQ(ev(("isfile(" + fifo + ")").c_str()), 1);
  EXPECT_EQ(ev(("isdir(" + fifo + ")").c_str()), 0);
}
