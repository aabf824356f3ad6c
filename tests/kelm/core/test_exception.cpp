// Exception classes, exception mode, message stream, warnings and size texts.
#include <gtest/gtest.h>

#include <string>

#include "capture.h"
#include "kelm/core/exception.h"

using namespace kelm_library;
using kelm_test::Message_capture;

TEST(Exception, ModeZeroPrintsNothingButKeepsTheMessage) {
  Message_capture cap(0);
  try {
    // Catching by the base class shows that the formatted text is reachable without knowing the
    // derived type.
    throw KelmArgumentException("value %d of %s", 42, "x");
  } catch (const KelmException& e) {
    EXPECT_STREQ(e.what(), "value 42 of x");
  }
  EXPECT_EQ(cap.text(), "");
}

TEST(Exception, ModeOnePrintsOneStampedLinePerClass) {
  Message_capture cap(1);
  // The exceptions are built and never thrown, since the constructor does the printing. Each class
  // puts its own name in the line.
  const KelmIOException e1("cannot read '%s'", "a.png");
  const KelmInstanceException e2("empty");
  const KelmDisplayException e3("KelmDisplay(): No display available.");
  // An empty message still prints the full prefix, with its trailing space, and the newline.
  const KelmArgumentException e4("%s", "");
  EXPECT_EQ(cap.text(),
            "\n[Kelm] *** KelmIOException *** cannot read 'a.png'\n"
            "\n[Kelm] *** KelmInstanceException *** empty\n"
            "\n[Kelm] *** KelmDisplayException *** KelmDisplay(): No display available.\n"
            "\n[Kelm] *** KelmArgumentException *** \n");
}

TEST(Exception, ModeIsClampedToFourAndModeFourAddsTheBuildReport) {
  Message_capture cap(9);
  EXPECT_EQ(kelm::exception_mode(), 4u);
  { const KelmArgumentException e("boom"); }
  const std::string text = cap.text();
  const std::string line = "\n[Kelm] *** KelmArgumentException *** boom\n";
  // The exception's line must come first, and the search for the report starts after it. The
  // report's rows are compared in test_build_info.cpp.
  ASSERT_EQ(text.compare(0, line.size(), line), 0) << text;
  EXPECT_NE(text.find("Kelm Library 1.0.0", line.size()), std::string::npos);
  // The capture's destructor puts back the mode it saved at construction, so this change doesn't
  // reach other tests.
  kelm::_exception_mode(2, true);
  EXPECT_EQ(kelm::exception_mode(), 2u);
}

TEST(Exception, CopiesOwnTheirMessage) {
  Message_capture cap(0);
  // Allocated on the heap so that it can be destroyed while its copies are still in use.
  KelmArgumentException* a = new KelmArgumentException("first %d", 1);
  KelmArgumentException b(*a);
  KelmIOException c("other");
  // Assigning through the base class replaces the message "other" while c remains a
  // KelmIOException.
  static_cast<KelmException&>(c) = *a;
  delete a;  // the copies must not point into the freed message
  EXPECT_STREQ(b.what(), "first 1");
  EXPECT_STREQ(c.what(), "first 1");
}

TEST(Exception, RethrowKeepsTheMessage) {
  Message_capture cap(0);
  std::string seen;
  try {
    try {
      throw KelmInstanceException("inner %s", "text");
    } catch (const KelmException&) {
      // A bare throw passes on the same object, so the handler outside still reads "inner text".
      throw;
    }
  } catch (const KelmException& e) {
    seen = e.what();
  }
  try {
    // The exception_ptr keeps the exception alive after its handler has ended, and the message
    // must last as long.
    std::exception_ptr p;
    try {
      throw KelmIOException("stored");
    } catch (...) {
      p = std::current_exception();
    }
    std::rethrow_exception(p);
  } catch (const KelmIOException& e) {
    seen += e.what();
  }
  EXPECT_EQ(seen, "inner textstored");
}

TEST(Exception, AbortIsNotALibraryError) {
  Message_capture cap(1);
  // Set in the outer handler, so the test also fails if no handler for the abort runs.
  bool passed = false;
  try {
    try {
      throw KelmAbortException();
    } catch (const KelmException&) {
      FAIL() << "a handler of library errors caught the abort";
    }
  } catch (const KelmAbortException& e) {
    passed = !*e.what();
  }
  EXPECT_TRUE(passed);
  // Mode 1 announces the library's exceptions, yet the abort prints nothing.
  EXPECT_EQ(cap.text(), "");
}

TEST(Exception, WarningsFollowTheModeAndAreCut) {
  {
    Message_capture cap(0);
    kelm::print_warning("silent");
    EXPECT_EQ(cap.text(), "");
  }
  Message_capture cap(1);
  kelm::print_warning("w%d", 1);
  EXPECT_EQ(cap.text(), "\n[Kelm] *** Warning ***w1\n");
  // The message is cut to 16383 characters, and the closing newline is still written after the
  // cut.
  const std::string big(20000, 'a');
  kelm::print_warning("%s", big.c_str());
  const std::string text = cap.text();
  // text() returns all that was written since the capture began, so the first warning appears
  // again.
  EXPECT_EQ(text, "\n[Kelm] *** Warning ***w1\n\n[Kelm] *** Warning ***" + std::string(16383, 'a') + "\n");
}

TEST(Exception, OutputStreamIsReplacedOnlyByNonNull) {
  std::FILE* const before = kelm::output();
  std::FILE* const f = std::tmpfile();
  EXPECT_EQ(kelm::output(f), f);
  // Null leaves the stream as it was and returns the current one, which makes output(nullptr) a
  // plain query.
  EXPECT_EQ(kelm::output(nullptr), f);
  // The old stream goes back before fclose, or the library would be left writing to a closed file.
  kelm::output(before);
  EXPECT_EQ(kelm::output(), before);
  std::fclose(f);
}

TEST(Exception, SizeTexts) {
  // The unit is chosen before rounding: 1048575 is below 1 Mio, so it is shown in Kio, and
  // 1023.999 rounds to 1024.0.
  const struct { std::size_t size; const char* text; } cases[] = {
    {0, "0 byte"}, {1, "1 byte"}, {2, "2 bytes"}, {1023, "1023 bytes"}, {1024, "1.0 Kio"},
    {1048575, "1024.0 Kio"}, {1048576, "1.0 Mio"}, {1073741823, "1024.0 Mio"}, {1073741824, "1.0 Gio"},
    {static_cast<std::size_t>(3) << 30, "3.0 Gio"},
  };
  for (const auto& c : cases) EXPECT_STREQ(kelm::strbuffersize(c.size), c.text) << c.size;
}
