// Translations of the plug-in's fixed texts: the choice of the language from
// the stored code, the quoted rows, the texts that stay English, unknown keys
// and the update-failure header, and what every translation must keep of its
// key (markup tags, the leading blank and the single "%u").
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fake_host.h"
#include "plugin/settings.h"
#include "plugin/translations.h"

using namespace nuxa_gimp;

namespace {

// Starts from a reset host each time, so no code stored for an earlier language remains. An empty
// code stores nothing at all; others are stored with their terminating zero, as the bytes of a C
// string.
void select(const std::string& code) {
  plugin_test::reset_host();
  if (!code.empty()) plugin_test::store_bytes("nuxa_locale", code + std::string(1, '\0'));
}

// The text a null key gives when no translation applies.
const char* const english_header =
    "Filters update from Internet (partially) failed !\n\nUnable to reach these filters sources:\n";

// The codes that have translations. English is absent because its texts are the keys themselves.
const std::vector<std::string> languages = {"ca", "nl", "fr", "de", "it", "ja", "pl", "pt", "sr", "es"};

// The 54 keys, in their order.
const std::vector<std::string> keys = {
    "Warning: Preview may be inaccurate, default zoom factor has been modified.", "Nuxa-GTK for GIMP",
    "<i>Select a filter...</i>", "<i>No parameters to set...</i>", "<b> Input / Output </b>", "Input layers...", "None",
    "Active (default)", "All", "Active & below", "Active & above", "All visibles", "All invisibles",
    "All visibles (decr.)", "All invisibles (decr.)", "All (decr.)", "Output mode...", "In place (default)",
    "New layer(s)", "New active layer(s)", "New image", "Preview mode...", "1st output (default)", "2nd output",
    "3rd output", "4th output", "1st -> 2nd", "1st -> 3rd", "1st -> 4th", "All outputs", "Output messages...",
    "Quiet (default)", "Verbose (layer name)", "Verbose (console)", "Verbose (logfile)", "Very verbose (console)",
    "Very verbose (logfile)", "Debug mode (console)", "Debug mode (logfile)", "Preview size...", "Tiny", "Small",
    "Normal", "Large", " Available filters (%u)", "Update", "Rename", "Internet", "Add filter to faves",
    "Remove filter from faves", "Update filters", "Enable Internet updates", "Expand/collapse", "Reset zoom"};

// Keys whose text stays English in some languages.
bool stays_english(const std::string& key, const std::string& language) {
  // Each row pairs a key with the languages in which its text equals the key. The check runs both
  // ways: translating a listed text fails the test until its language is taken out of the row.
  static const std::vector<std::pair<std::string, std::set<std::string>>> table = {
      {"Nuxa-GTK for GIMP", {"ja"}},
      {"<b> Input / Output </b>", {"nl", "it"}},
      {"Output mode...", {"nl"}},
      {"1st -> 2nd", {"pt"}},
      {"1st -> 3rd", {"pt"}},
      {"1st -> 4th", {"pt"}},
      {"Debug mode (console)", {"nl"}},
      {"Debug mode (logfile)", {"nl"}},
      {"Normal", {"ca", "fr", "de", "pt", "es"}},
      {"Update", {"de"}},
      {"Internet", {"ca", "nl", "fr", "de", "it", "pl", "pt", "sr", "es"}},
      {"Update filters", {"nl"}},
      {"Enable Internet updates", {"nl"}},
      {"Reset zoom", {"nl"}},
      {"Expand/collapse", {"ca", "nl"}},
  };
  // A key without a row is expected to be translated in every language.
  for (const auto& row : table)
    if (row.first == key) return row.second.count(language) > 0;
  return false;
}

// Moves on by one character after each match, so overlapping matches count too: "aa" is found
// twice in "aaa". The tags searched for cannot overlap, and "<b>" does not match inside "</b>".
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(PluginTranslations, NoLanguageGivesTheArgument) {
  // Besides no code and English: an unknown code, a known one in capitals and only the first
  // letter of one. None of them may select a language, so the match has to be exact.
  for (const std::string code : {"", "en", "xx", "PT", "p"}) {
    select(code);
    for (const std::string& key : keys) {
      // Compares addresses, not characters: without a translation the caller gets back the very
      // pointer it passed, so the result lives only as long as the argument.
      EXPECT_EQ(translate_text(key.c_str()), key.c_str()) << code << ": " << key;
    }
    // A null key has no argument to hand back, so here the characters are compared.
    EXPECT_STREQ(translate_text(nullptr), english_header) << code;
  }
  // A language setting of en_US stores "en".
  plugin_test::reset_host();
  // This time the code is not stored directly: detect_locale has to derive it from the setting
  // first.
  plugin_test::set_language_setting("en_US");
  detect_locale();
  EXPECT_STREQ(translate_text("Rename"), "Rename");
}

TEST(PluginTranslations, QuotedRows) {
  struct Case {
    const char* code;
    const char* key;
    const char* expected;
  };
  // Expected texts are compared byte for byte as they are returned: some hold UTF-8 bytes, the
  // French ones numeric character references that stay undecoded here.
  const Case cases[] = {
      {"de", nullptr, "Kein Internet-Update m\xc3\xb6glich !\n\nKann diese Filter Quellen nicht erreichen :\n"},
      {"fr", nullptr,
       "Mise &#224; jour depuis Internet incompl&#232;te !\n\nAcc&#232;s impossible aux sources de filtres :\n"},
      {"de", "Nuxa-GTK for GIMP", "Nuxa-GTK f\xc3\xbcr GIMP"},
      {"ja", "Nuxa-GTK for GIMP", "Nuxa-GTK for GIMP"},
      {"fr", " Available filters (%u)", " Filtres disponibles (%u)"},
      {"ja", " Available filters (%u)", " \xe5\x88\xa9\xe7\x94\xa8\xe5\x8f\xaf\xe8\x83\xbd\xe3\x81\xaa\xe3\x83\x95"
                                        "\xe3\x82\xa3\xe3\x83\xab\xe3\x82\xbf (%u)"},
      {"ja", "Internet", "\xe3\x82\xa4\xe3\x83\xb3\xe3\x82\xbf\xe3\x83\xbc\xe3\x83\x8d\xe3\x83\x83\xe3\x83\x88"},
      {"de", "Internet", "Internet"},
      {"fr", "<i>No parameters to set...</i>", "<i>Pas de param&#232;tres...</i>"},
      {"nl", "Normal", "Normale"},
      {"it", "Normal", "Normale"},
      {"ja", "Normal", "\xe6\x99\xae\xe9\x80\x9a"},
      {"pl", "Normal", "Normalny"},
      {"sr", "Normal", "Normalno"},
      {"es", "Normal", "Normal"},
  };
  for (const Case& c : cases) {
    select(c.code);
    // The null key of the header rows is replaced in the message, since a null pointer must not be
    // streamed as text.
    EXPECT_STREQ(translate_text(c.key), c.expected) << c.code << ": " << (c.key ? c.key : "(null)");
  }
}

TEST(PluginTranslations, PortugueseFromTheLanguageSetting) {
  plugin_test::reset_host();
  plugin_test::set_language_setting("pt_BR");
  detect_locale();
  EXPECT_STREQ(stored_locale().data, "pt");
  // Shows that Portuguese is really in use; the two equalities at the end would hold in English as
  // well.
  EXPECT_STRNE(translate_text("Rename"), "Rename");
  EXPECT_STRNE(translate_text(nullptr), english_header);
  EXPECT_STREQ(translate_text("1st -> 2nd"), "1st -> 2nd");  // stays English in Portuguese
  EXPECT_STREQ(translate_text("Normal"), "Normal");
}

// Near misses of real keys: another case, a trailing blank, a trailing newline, and the empty
// text. Lookup must match the whole key exactly.
TEST(PluginTranslations, UnknownKeysComeBackUnchanged) {
  for (const std::string& code : {std::string("de"), std::string("ja")}) {
    select(code);
    for (const char* text : {"update", "Update ", "Tiles [faded]", "", "Rename\n"}) {
      // An address comparison again: an unknown text comes back as the same pointer even while a
      // language is selected.
      EXPECT_EQ(translate_text(text), text) << code << ": '" << text << "'";
    }
  }
  // "Update" is the beginning of "Update filters", so a lookup that compared only the beginning
  // could give both the same text.
  select("ja");
  EXPECT_STRNE(translate_text("Update filters"), translate_text("Update"));
}

// Every language: each key is translated unless it stays English, with the
// markup tags, the format and the header's shape its callers rely on.
TEST(PluginTranslations, EveryLanguageKeepsWhatCallersRelyOn) {
  for (const std::string& code : languages) {
    select(code);
    const std::string header = translate_text(nullptr);
    EXPECT_NE(header, english_header) << code;
    EXPECT_EQ(header.back(), '\n') << code;
    EXPECT_NE(header.find("\n\n"), std::string::npos) << code;
    // The first empty line must come before the end. If the only "\n\n" closed the header, its
    // position would be size - 2 and the check would fail; a missing one gives npos, which fails
    // too.
    EXPECT_LT(header.find("\n\n"), header.size() - 2) << code;  // an empty line after the first sentence
    for (const std::string& key : keys) {
      const char* const result = translate_text(key.c_str());
      // Stops the test here, because building a std::string from a null pointer is undefined.
      ASSERT_NE(result, nullptr);
      const std::string text = result;
      if (stays_english(key, code)) {
        EXPECT_EQ(text, key) << code << ": " << key;
        // The remaining checks compare the text with its key, and the two have just been found
        // equal.
        continue;
      }
      EXPECT_NE(text, key) << code << ": " << key;
      EXPECT_FALSE(text.empty()) << code << ": " << key;
      // Counts are compared with those of the key, not with a fixed number: "<b> Input / Output
      // </b>" needs one of each bold tag and no italic ones, while "Rename" must not gain any.
      for (const std::string tag : {"<b>", "</b>", "<i>", "</i>"}) {
        EXPECT_EQ(count_of(text, tag), count_of(key, tag)) << code << ": " << key;
      }
      if (key == " Available filters (%u)") {
        EXPECT_EQ(text[0], ' ') << code;
        // Taken together, the two counts leave "%u" as the only percent sign, so the text used as
        // a format reads exactly one unsigned argument.
        EXPECT_EQ(count_of(text, "%"), 1U) << code;
        EXPECT_EQ(count_of(text, "%u"), 1U) << code;
      } else {
        EXPECT_EQ(count_of(text, "%"), 0U) << code << ": " << key;
      }
      // Line breaks belong to the header alone; the text of a key stays on one line.
      EXPECT_EQ(count_of(text, "\n"), 0U) << code << ": " << key;
    }
    // "Update" and "Update filters" stay distinct keys with distinct texts.
    if (!stays_english("Update", code) && !stays_english("Update filters", code)) {
      // Left out for German, where "Update" stays English, and for Dutch, where "Update filters"
      // does; the loop above already checks those texts against their keys.
      EXPECT_STRNE(translate_text("Update"), translate_text("Update filters")) << code;
    }
  }
}
