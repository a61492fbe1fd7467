// The profile reader and writer (ProfKeep.Reader, ProfKeep.Writer): an engine procedure reads a
// value of an INI profile file on the client into an engine variable, or writes one. The
// request names a file, a section, a key and a variable (reader) or a value (writer); the
// answer is engine command text ending in RESUME. Requests come from the engine: what they
// hand on to the engine or to a profile file is checked so that it does exactly what it names.
#pragma once

#include <string>
#include <string_view>

namespace quorin::invoke {

inline constexpr const char* kProfileReaderProgId = "ProfKeep.Reader";
inline constexpr const char* kProfileWriterProgId = "ProfKeep.Writer";
inline constexpr const char* kProfileReaderMissing =
    "RESUME ERROR 'Missing parameters on ProfKeep.Reader request';";
inline constexpr const char* kProfileWriterMissing =
    "RESUME ERROR 'Missing parameters on ProfKeep.Writer request';";
inline constexpr const char* kProfileResumeSilent = "RESUME SILENT;";
// The longest value the reader hands on.
inline constexpr int kProfileValueRoom = 255;

struct ProfileRequest {
    std::string file;
    std::string section;
    std::string key;
    std::string rest;  // the variable (reader) or the value (writer), trimmed
};

// Splits a request: the file (in single or double quotes, which may hold blanks and end at the
// next quote of the same kind or the end of the text; else up to the first blank), the section
// and key (the next two words), the rest trimmed. False when the file, section or key is empty,
// or the rest when `rest_required`.
bool ParseProfileRequest(std::string_view request, bool rest_required, ProfileRequest& parsed);

// The reader's answer: "ASSIGN variable "value"; RESUME SILENT;" with the value escaped by the
// engine's input rule; the missing-parameters error when a field is missing or the variable
// is not a name the engine takes.
std::string ReadProfileRequest(std::string_view request);
// The writer's answer after storing the value (one pair of matching outer quotes removed):
// RESUME SILENT whatever the write reports; the missing-parameters error when a field is
// missing or a field would reach past its own key (a line break anywhere, "]" in the section,
// "=" in the key).
std::string WriteProfileRequest(std::string_view request);

}  // namespace quorin::invoke
