// The parameter declarations of a filter and the texts their widgets start
// with and store: the scanner, the keywords, the values of the fifteen
// kinds from defaults, fave texts and stored texts, and the texts the
// dialog puts into markup or command lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/widgets_scan.h"

using namespace nuxa_gimp;

namespace {

// Joins the name, type and arguments of each declaration with "|", so that a whole scan is
// compared at once. Nothing is trimmed here: spaces that the scanner leaves in a name or type stay
// visible, as in "X-tiles | int|2,1,10".
std::vector<std::string> flat(const std::vector<Parameter_declaration>& declarations) {
  std::vector<std::string> out;
  for (const Parameter_declaration& d : declarations) out.push_back(d.name + "|" + d.type + "|" + d.arguments);
  return out;
}

}  // namespace

// The name is what stands before "=", the type what stands between it and the bracket, both with
// their spaces. Only a bracket of the opening one's form ends the arguments, so the ")" within the
// note's braces stays part of its text.
TEST(ParameterScanner, ReadsTheThreeBracketFormsAndSkipsOneSeparator) {
  const std::vector<Parameter_declaration> d = scan_parameter_declarations(
      "X-tiles = int(2,1,10) Note = note{\"see (here)\"},Items=_choice[1,\"a\",\"b\"] Go=button()");
  const std::vector<std::string> expected = {"X-tiles | int|2,1,10", "Note | note|\"see (here)\"",
                                             "Items|_choice|1,\"a\",\"b\"", "Go|button|"};
  EXPECT_EQ(flat(d), expected);
}

TEST(ParameterScanner, EndsAtWhatCannotBeReadAndNeverReadsPastTheEnd) {
  // A type without brackets: the scan goes on after the type.
  EXPECT_EQ(flat(scan_parameter_declarations("a=int,b=float(1)")),
            (std::vector<std::string>{"a|int|", "b|float|1"}));
  // The same as the last declaration: no position beyond the end.
  std::size_t position = 0;
  Parameter_declaration d;
  const char* const last = "a=value";
  ASSERT_TRUE(scan_parameter_declaration(last, position, d));
  // "a=value" has seven characters, so the position is now the text's length. The next call starts
  // there and has to return false, which is what ends a loop over the declarations.
  EXPECT_EQ(position, 7u);
  EXPECT_FALSE(scan_parameter_declaration(last, position, d));
  // An unclosed bracket at the end.
  position = 0;
  ASSERT_TRUE(scan_parameter_declaration("a=float(3", position, d));
  EXPECT_EQ(d.arguments, "3");
  // All nine characters are consumed, and the argument is kept without its closing bracket.
  EXPECT_EQ(position, 9u);
  // No "=": nothing; a name of 256 characters: the scan ends before it.
  EXPECT_TRUE(scan_parameter_declarations("just text").empty());
  EXPECT_EQ(scan_parameter_declarations(("a=int(1) " + std::string(256, 'n') + "=int(2)").c_str()).size(), 1u);
  EXPECT_TRUE(scan_parameter_declarations("").empty());
}

// Letter case and the spaces around the word are ignored, and a leading "_" is taken off and
// reported through no_preview. The rest must equal a keyword as a whole: "floats" is unknown, and
// "filein" is not taken for a file.
TEST(ParameterScanner, KeywordsAndTheNoPreviewMark) {
  struct Case {
    const char* type;
    Widget_kind kind;
    bool no_preview;
  } cases[] = {{"float", kind_float, false},   {"_Choice", kind_choice, true}, {" _ text ", kind_text, true},
               {"FOLDER", kind_folder, false}, {"colour", kind_unknown, false}, {"floats", kind_unknown, false},
               {"separator", kind_separator, false}, {"filein", kind_filein, false}};
  for (const Case& c : cases) {
    bool no_preview = false;
    std::string keyword;
    EXPECT_EQ(widget_kind(c.type, no_preview, keyword), c.kind) << c.type;
    EXPECT_EQ(no_preview, c.no_preview) << c.type;
  }
  EXPECT_TRUE(is_value_kind(kind_value));
  EXPECT_FALSE(is_value_kind(kind_note));
  EXPECT_FALSE(is_value_kind(kind_unknown));
}

// A stored text goes before the fave's, and that before the default; one that cannot be used gives
// way to the next. A float with default 3, an empty fave and the stored text "junk" ends at 3.
// Numbers are clamped to the declared range (200 in 0 to 10 gives 10), and ints are rounded too
// (2.6 gives 3).
TEST(ParameterValues, StoredTextOfEachKind) {
  struct Case {
    Widget_kind kind;
    const char* defaults;
    // Null means that there is no such text, which is not the same as "": for a text parameter a
    // null fave leaves the default, while an empty fave gives the empty quoted text.
    const char* fave;
    const char* stored;
    // Quotes inside a text are written as \x1c, which keeps them apart from the enclosing ones. A
    // button starts at 0 even when 1 was stored, and a choice without items gives -1.
    std::string expected;
  } cases[] = {
      {kind_float, "3,0,10", nullptr, nullptr, "3"},
      {kind_float, "5", nullptr, nullptr, "5"},
      {kind_float, "200,0,10", nullptr, nullptr, "10"},
      {kind_float, "3,0,10", "7", nullptr, "7"},
      {kind_float, "3,0,10", "7", "8", "8"},
      {kind_float, "3,0,10", "", "junk", "3"},
      {kind_int, "2,1,10", nullptr, nullptr, "2"},
      {kind_int, "2.6,1,10", nullptr, nullptr, "3"},
      {kind_int, "2,1,10", nullptr, "7.4", "7"},
      // A value beyond the range of int is written as the nearest int.
      {kind_int, "1e10,0,1e10", nullptr, nullptr, "2147483647"},
      {kind_int, "-1e10,-1e10,0", nullptr, nullptr, "-2147483648"},
      {kind_bool, "", nullptr, nullptr, "0"},
      {kind_bool, "FALSE", nullptr, nullptr, "0"},
      {kind_bool, "\"0\"", nullptr, nullptr, "0"},
      {kind_bool, "yes", nullptr, nullptr, "1"},
      {kind_bool, "1", nullptr, "0", "0"},
      {kind_bool, "0", "true", "", "1"},
      {kind_button, "0.5", nullptr, "1", "0"},
      {kind_choice, "1,\"Crop\",\"Segmentation\"", nullptr, nullptr, "1"},
      {kind_choice, "\"Crop\",\"Segmentation\"", nullptr, nullptr, "0"},
      {kind_choice, "1", nullptr, nullptr, "-1"},
      {kind_choice, "1,\"Crop\",\"Segmentation\"", nullptr, "0", "0"},
      {kind_text, "\"one line\"", nullptr, nullptr, "\"one line\""},
      {kind_text, "0,\"after comma\"", nullptr, nullptr, "\"after comma\""},
      {kind_text, "1,\"a\\nb\"", nullptr, nullptr, "\"a\nb\""},
      {kind_text, "\"say \\\"hi\\\"\"", nullptr, nullptr, "\"say \x1chi\x1c\""},
      {kind_text, "\"x\"", nullptr, "\"kept \x1c quote\"", "\"kept \x1c quote\""},
      {kind_text, "\"x\"", "", nullptr, "\"\""},
      {kind_file, "\"/tmp/in.png\"", nullptr, nullptr, "\"/tmp/in.png\""},
      {kind_filein, "", nullptr, nullptr, "\"\""},
      {kind_fileout, "\"a\"", nullptr, "\"/b\"", "\"/b\""},
      {kind_folder, " \"/tmp\" ", nullptr, nullptr, "\"/tmp\""},
      {kind_color, "255,0,0", nullptr, nullptr, "255,0,0"},
      {kind_color, "0,0,255,128", nullptr, nullptr, "0,0,255,128"},
      {kind_color, "300,-5,0,400", nullptr, nullptr, "255,0,0,255"},
      {kind_color, "255,0,0", nullptr, "1,2,3", "1,2,3"},
      {kind_color, "nan,0,0", nullptr, "nan,2,3", "0,2,3"},  // no number: component 0
      {kind_value, "-1", nullptr, nullptr, "-1"},
      {kind_value, "\"q\"", nullptr, "", "\"q\""},
      {kind_value, "1", "", nullptr, ""},
      {kind_note, "\"hello\"", nullptr, nullptr, ""},
      {kind_link, "0.5,Label", nullptr, nullptr, ""},
      {kind_separator, "", nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    Value_sources sources;
    sources.defaults = c.defaults;
    sources.fave = c.fave;
    sources.stored = c.stored;
    EXPECT_EQ(initial_stored_text(c.kind, sources), c.expected)
        << "kind " << c.kind << " defaults '" << c.defaults << "'";
  }
}

TEST(ParameterValues, WidgetSetups) {
  Value_sources sources;
  sources.defaults = "3,0,10";
  Scale_setup f = float_setup(sources);
  // The range 0 to 10 gives a step of a hundredth of it and a page of a twentieth.
  EXPECT_DOUBLE_EQ(f.step, 0.1);
  EXPECT_DOUBLE_EQ(f.page, 0.5);
  EXPECT_EQ(f.digits, 2);
  sources.defaults = "2,1,10";
  Scale_setup i = int_setup(sources);
  EXPECT_EQ(i.value, 2);
  EXPECT_EQ(i.step, 1);
  EXPECT_EQ(i.page, 1);  // ceil(9 / 20)
  EXPECT_EQ(i.digits, 0);
  sources.defaults = "0,0,100";
  EXPECT_EQ(int_setup(sources).page, 5);

  sources.defaults = "1,\"Crop\",\"<b>Seg</b>mentation\"";
  const Choice_setup choice = choice_setup(sources);
  // The leading 1 is the chosen index and no item, and markup is removed from the items.
  EXPECT_EQ(choice.items, (std::vector<std::string>{"Crop", "Segmentation"}));

  sources.defaults = "1,\"multi\"";
  EXPECT_TRUE(text_setup(sources).multiline);
  sources.defaults = "0,\"single\"";
  EXPECT_FALSE(text_setup(sources).multiline);
  EXPECT_EQ(text_setup(sources).shown, "single");
  sources.defaults = "\"x\"";
  // The literal is split because "b" is a hexadecimal digit and would otherwise be read as part of
  // the \x1c escape.
  sources.stored = "\"a\x1c" "b\"";
  EXPECT_EQ(text_setup(sources).shown, "a\"b");  // protected quotes shown again

  // A fresh object, since the stored text set above would go before these defaults.
  Value_sources color;
  color.defaults = "0,0,255,128";
  const Color_setup c = color_setup(color);
  EXPECT_TRUE(c.use_alpha);
  EXPECT_EQ(c.blue, 65535);
  // Components of 0 to 255 are widened to 16 bits by 257, so that 255 becomes exactly 65535; 128
  // becomes 32896.
  EXPECT_EQ(c.alpha, 128 * 257);
  color.defaults = "255,0,0";
  EXPECT_FALSE(color_setup(color).use_alpha);

  EXPECT_FLOAT_EQ(button_setup("0.5"), 0.5f);
  EXPECT_FLOAT_EQ(button_setup(""), 0);
}

TEST(ParameterValues, NotesAndLinks) {
  // The style attribute becomes a color attribute of the same length: six spaces fill the place of
  // "color:".
  EXPECT_EQ(note_markup("\"<span style=\\\"color:red\\\">x</span>\""), "<span color=\"      red\">x</span>");
  const Link_setup label_only = link_setup("0.5,Label");
  EXPECT_EQ(label_only.label, "Label");
  // A link without an address uses its label as the address.
  EXPECT_EQ(label_only.address, "Label");
  const Link_setup full = link_setup("1,\"Home\",\"https://example.org/\"");
  EXPECT_FLOAT_EQ(full.alignment, 1);
  EXPECT_EQ(full.label, "Home");
  EXPECT_EQ(full.address, "https://example.org/");
  const Link_setup no_number = link_setup("Text,http://a.b");
  EXPECT_FLOAT_EQ(no_number.alignment, 0.5f);
  EXPECT_EQ(no_number.address, "http://a.b");

  // Only http and https addresses may be opened, in either letter case. A bare label, which
  // link_setup also returns as an address, is refused.
  struct Case {
    const char* address;
    bool openable;
  } cases[] = {{"http://a", true},         {"HTTPS://a/b", true},   {"javascript:alert(1)", false},
               {"file:///etc/passwd", false}, {"Label", false},     {"", false}};
  for (const Case& c : cases) EXPECT_EQ(is_openable_link(c.address), c.openable) << c.address;
  EXPECT_FALSE(is_openable_link(nullptr));
}

TEST(DialogTexts, MarkupEscapesSourceTexts) {
  // Tags are dropped and the entity is decoded before escaping, so "&amp;" does not become
  // "&amp;amp;".
  EXPECT_EQ(frame_label_markup("<i>Blur &amp; Sharpen</i>"), "<b>  Blur &amp; Sharpen  </b>");
  EXPECT_EQ(frame_label_markup("a < b"), "<b>  a &lt; b  </b>");
  EXPECT_EQ(update_failure_markup("Head\n", {"https://x.org/?a=<1>&b", "local"}),
            "Head\n\n* https://x.org/?a=&lt;1&gt;&amp;b\n* local");
}

// Quotes, "$" and braces are replaced by control characters, so that the message stays one quoted
// argument and "${x}" is not substituted.
TEST(DialogTexts, ErrorPreviewCommandProtectsTheMessage) {
  const std::string message = "Unknown command '${x}' in \"q\"";
  EXPECT_EQ(error_preview_command(3, message.c_str()),
            "v -99 _host=gimp_gtk gui_error_preview \"Unknown command '\x17\x18x\x19' in \x1cq\x1c\"");
  EXPECT_EQ(error_preview_command(6, "e").substr(0, 15), "_host=gimp_gtk ");
  EXPECT_EQ(error_preview_command(8, "e").substr(0, 6), "debug ");
  // A long message keeps its closing quote.
  const std::string long_message(5000, 'm');
  const std::string line = error_preview_command(0, long_message.c_str());
  // 6 for "v -99 ", 34 for the host setting, the command name and the opening quote, then the
  // message and the closing quote: 5041 characters.
  EXPECT_EQ(line.size(), 6 + 34 + 5000 + 1u);
  EXPECT_EQ(line.back(), '"');
}
