// Translations of the plug-in's fixed texts (titles, combo-box entries,
// button labels, tooltips, hints and the head of the update-failure
// message) into Catalan, Dutch, French, German, Italian, Japanese, Polish,
// Portuguese, Serbian (Latin letters) and Spanish.
#pragma once

namespace nuxa_gimp {

// The text in the language of the stored code nuxa_locale ("ca", "nl",
// "fr", "de", "it", "ja", "pl", "pt", "sr", "es"), when it is one of that
// language's keys (whole texts, byte for byte); otherwise text itself. A
// null text gives the update-failure header (the English one when no
// language is selected), which ends with a line break. The result is never
// null; the caller neither frees nor changes it. No state, main thread.
const char* translate_text(const char* text);

}  // namespace nuxa_gimp
