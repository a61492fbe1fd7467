// The command-file editor's rules that need no window; see editor_rules.h.
#include "utils/wqedit/editor_rules.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/profile/profile.h"

namespace quorin::utils {

namespace {

// Computes the editor's answers from plain values: a text and a position or selection, a context
// number, or the name of a settings file. Positions are byte offsets counted from 0, while the
// lines and columns shown count from 1, and the pane functions clamp a position before using it.
// The text functions keep no state between calls. The settings functions go to the named file on
// each call, and what they read falls back to a default when an entry is absent.
constexpr int LinePaneMaximum = 9999;
// With this limit the number keeps to the three digits of "%03d", as 9999 does for "%04d"; a
// larger value would widen the pane's text.
constexpr int ColumnPaneMaximum = 999;
// With the NUL this makes the 32 places of the buffer in ReadEditorFont. WriteEditorFont cuts to
// the same length, so a stored name is read back whole.
constexpr std::size_t FaceNameLength = 31;

// The index of the first character of the line holding `position`.
int LineStart(const std::string& text, int position) {
    position = std::clamp(position, 0, static_cast<int>(text.size()));
    // The search begins one before the position, so a newline at the position itself still belongs
    // to the line it ends. In "ab\r\ncde" position 3 is the newline and its line starts at 0;
    // position 4 finds that newline and starts at 4.
    const std::size_t newline = text.rfind('\n', position == 0 ? std::string::npos : position - 1);
    if (position == 0 || newline == std::string::npos) return 0;
    return static_cast<int>(newline) + 1;
}

// The format must take exactly one int. Sixteen places hold any int printed in the two formats
// used here.
std::string Number(const char* format, int value) {
    char text[16] = {};
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string EditorSettingsPath() {
    using ProfileFileCall = void (*)(const char*, char*);
    void* library = dlopen("libzolt32d.so", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return EditorSettingsName;
    auto* call = reinterpret_cast<ProfileFileCall>(dlsym(library, "ProfileFile"));
    // The bare name stands unless the routine is found and returns something, so each way of
    // failing ends with the same usable result.
    std::string path = EditorSettingsName;
    if (call != nullptr) {
        // The routine is told no size: the buffer holds the longest path there is.
        char buffer[PATH_MAX] = {};
        call(EditorSettingsName, buffer);
        if (buffer[0] != '\0') path = buffer;
    }
    // The path is a copy held by the string, so nothing points into the library once it is closed.
    dlclose(library);
    return path;
}

OpenCheck CheckFileToOpen(const std::string& path) {
    // Opened at the end, so the position read below is the file's size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::error_code error;
    // On Linux a folder can be opened for reading as well, so the stream alone does not prove a
    // file. The form with an error code reports a failure as false and does not throw.
    if (!in || !std::filesystem::is_regular_file(path, error)) return OpenCheck::cannot_open;
    return static_cast<long>(in.tellg()) > EditorOpenLimit ? OpenCheck::too_large : OpenCheck::ok;
}

std::string LinePaneText(const std::string& text, int position) {
    position = std::clamp(position, 0, static_cast<int>(text.size()));
    // Only newlines before the position count: a position on a newline is still on the line it
    // ends.
    const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + position, '\n'));
    return Number("%04d", std::min(line, LinePaneMaximum));
}

std::string ColumnPaneText(const std::string& text, int position) {
    position = std::clamp(position, 0, static_cast<int>(text.size()));
    // Each byte is one column, a tab or the CR included. On the CR of "ab\r\n", at position 2, the
    // column is 3.
    const int column = position - LineStart(text, position) + 1;
    return Number("%03d", std::min(column, ColumnPaneMaximum));
}

std::string ClockPaneText(int hour, int minute) {
    const bool pm = hour >= 12;
    // The remainder is 0 at midnight and at noon, and both are shown as 12; 13 becomes 1.
    int shown = hour % 12;
    if (shown == 0) shown = 12;
    char text[16] = {};
    std::snprintf(text, sizeof text, pm ? "%02d:%02d PM" : "%02d:%02d AM", shown, minute);
    return text;
}

int CountLines(const std::string& text) {
    // There is one line more than there are newlines: an empty text has one line, and a text
    // ending in a newline has an empty last one.
    return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

text_range GoToLineSelection(const std::string& text, int n) {
    // After this at least n - 1 newlines exist, so the find in the loop below cannot miss. A miss
    // would wrap round to 0 and select the first line.
    n = std::clamp(n, 1, CountLines(text));
    std::size_t start = 0;
    for (int line = 1; line < n; ++line)
        start = text.find('\n', start) + 1;
    const std::size_t newline = text.find('\n', start);
    std::size_t end = newline == std::string::npos ? text.size() : newline;
    // Drops the CR of a CR LF pair: in "one\r\ntwo" the first newline is at 4, so the end moves to
    // 3. The test against start keeps an empty line from looking at the character before it.
    if (end > start && text[end - 1] == '\r') --end;
    return {static_cast<int>(start), static_cast<int>(end - start)};
}

namespace {

bool WordCharacter(char c) {
    // The cast is needed because isalnum is undefined for negative values, which 8-bit characters
    // can have. The underscore joins words, so "obey" is not a whole word in "obey_1".
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool MatchesAt(const std::string& text, std::size_t at, const find_options& find) {
    const std::size_t n = find.what.size();
    // The length test comes before any indexing, and an empty search text matches nowhere.
    if (n == 0 || at + n > text.size()) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const char a = text[at + i], b = find.what[i];
        if (find.match_case ? a != b
                            : std::tolower(static_cast<unsigned char>(a)) !=
                                  std::tolower(static_cast<unsigned char>(b)))
            return false;
    }
    if (!find.whole_word) return true;
    // Only the neighbours outside the match are looked at, and either end of the text counts as a
    // word boundary. "obey" in "obeyed" fails because of the "e" that follows.
    return (at == 0 || !WordCharacter(text[at - 1])) &&
           (at + n == text.size() || !WordCharacter(text[at + n]));
}

}  // namespace

bool SelectionMatches(const std::string& text, text_range selection, const find_options& find) {
    // The length is compared first, so a selection that merely begins with the text, or holds a
    // part of it, is no match.
    return selection.length == static_cast<int>(find.what.size()) && selection.start >= 0 &&
           MatchesAt(text, static_cast<std::size_t>(selection.start), find);
}

text_range FindNextMatch(const std::string& text, text_range selection, const find_options& find) {
    if (find.what.empty()) return {};
    const int n = static_cast<int>(find.what.size());
    const int size = static_cast<int>(text.size());
    if (find.down) {
        int from = std::clamp(selection.start, 0, size);
        // Moves on by one character and not by the match's length, so overlapping matches are
        // found: with "aa" selected at 0 in "aaa", the next is at 1. Without this step Find Next
        // would return the same selection again.
        if (selection.length > 0 && SelectionMatches(text, selection, find)) ++from;
        for (int at = from; at + n <= size; ++at)
            if (MatchesAt(text, static_cast<std::size_t>(at), find)) return {at, n};
    } else {
        // Starts no later than the last place where the text still fits. When it is longer than
        // the whole text, or the selection starts at 0, the index begins negative and the loop
        // does not run.
        for (int at = std::min(selection.start - 1, size - n); at >= 0; --at)
            if (MatchesAt(text, static_cast<std::size_t>(at), find)) return {at, n};
    }
    // The start of 0 is also a valid match position, so callers must test the length.
    return {};
}

std::string EditorHelpKeyword(int context) {
    // Several contexts may share a topic: the command 1002 and the dialog 1501 both lead to "EDIT
    // GOTO LINE".
    static const struct {
        int context;
        const char* keyword;
    } keywords[] = {
        {1001, "FILE PRINT HEADER"}, {1002, "EDIT GOTO LINE"},      {1501, "EDIT GOTO LINE"},
        {1003, "VIEW SET FONT"},     {1004, "HELP ABOUT"},          {1502, "HELP ABOUT"},
        {40000, "FILE CLOSE"},       {57600, "FILE NEW"},           {57601, "FILE OPEN"},
        {57603, "FILE SAVE"},        {57604, "FILE SAVE AS"},       {57606, "FILE PRINT SETUP"},
        {57607, "FILE PRINT"},       {57609, "FILE PRINT PREVIEW"}, {57616, "FILE LIST"},
        {57634, "EDIT COPY"},        {57635, "EDIT CUT"},           {57636, "EDIT FIND"},
        {57637, "EDIT PASTE"},       {57640, "EDIT FIND NEXT"},     {57641, "EDIT REPLACE"},
        {57642, "EDIT SELECT ALL"},  {57643, "EDIT UNDO"},          {57665, "FILE EXIT"},
        {57666, "HELP CONTENTS"},    {57668, "HELP USING HELP"},    {57669, "HELP CONTEXT"},
        {59392, "VIEW TOOLBAR"},     {59393, "VIEW STATUS BAR"},
    };
    for (const auto& k : keywords)
        if (k.context == context) return k.keyword;
    return {};
}

std::string HelpAnchor(const std::string& keyword) {
    // "FILE PRINT PREVIEW" becomes "file-print-preview". The ids in the help page have to follow
    // the same rule, or the topic is not found.
    std::string anchor;
    for (char c : keyword)
        anchor.push_back(c == ' ' ? '-'
                                  : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return anchor;
}

editor_font ReadEditorFont(const std::string& settings_file) {
    const char* file = settings_file.c_str();
    editor_font font;
    font.height = platform::GetPrivateProfileInt("Font", "Height", 0, file);
    font.weight = platform::GetPrivateProfileInt("Font", "Weight", 0, file);
    font.italic = platform::GetPrivateProfileInt("Font", "Italic", 0, file);
    font.underline = platform::GetPrivateProfileInt("Font", "Underline", 0, file);
    font.pitch_and_family = platform::GetPrivateProfileInt("Font", "PitchAndFamily", 0, file);
    char face[FaceNameLength + 1] = {};
    // "System" is the answer when the entry is absent, the same default as in editor_font.
    platform::GetPrivateProfileString("Font", "FaceName", "System", face, sizeof face, file);
    font.face_name = face;
    return font;
}

void WriteEditorFont(const std::string& settings_file, const editor_font& font) {
    const char* file = settings_file.c_str();
    const auto put = [file](const char* key, int value) {
        platform::WritePrivateProfileString("Font", key, std::to_string(value).c_str(), file);
    };
    put("Height", font.height);
    // A height of 0 already means the default font, so the other entries are not written. Those of
    // an earlier font stay in the file as they were.
    if (font.height == 0) return;
    put("Weight", font.weight);
    put("Italic", font.italic);
    put("Underline", font.underline);
    put("PitchAndFamily", font.pitch_and_family);
    platform::WritePrivateProfileString("Font", "FaceName",
                                        font.face_name.substr(0, FaceNameLength).c_str(), file);
}

bool ReadPrintHeader(const std::string& settings_file) {
    return platform::GetPrivateProfileInt("Options", "Header", 0, settings_file.c_str()) != 0;
}

void WritePrintHeader(const std::string& settings_file, bool on) {
    platform::WritePrivateProfileString("Options", "Header", on ? "1" : "0", settings_file.c_str());
}

int ReadPreviewPages(const std::string& settings_file) {
    // Anything but 2, a missing entry included, is read as one page; the writer below narrows its
    // argument the same way.
    return platform::GetPrivateProfileInt("Settings", "PreviewPages", 1, settings_file.c_str()) == 2
               ? 2
               : 1;
}

void WritePreviewPages(const std::string& settings_file, int pages) {
    platform::WritePrivateProfileString("Settings", "PreviewPages", pages == 2 ? "2" : "1",
                                        settings_file.c_str());
}

}  // namespace quorin::utils
