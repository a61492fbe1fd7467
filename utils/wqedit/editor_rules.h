// The command-file editor's rules that need no window: the settings file's name, the check of a
// file before it opens, the status panes' texts, the line a go-to-line selects, overtype and Tab
// on a typed character, and the view's font settings. Plain functions over 8-bit texts whose
// lines end in CR LF, as the editor's text box holds them.
#pragma once

#include <string>

namespace quorin::utils {

inline constexpr const char* EditorTitle = "WQEDIT";
inline constexpr const char* EditorSettingsName = "WQEDIT32.INI";
inline constexpr const char* EditorNewTitle = "NEW";
inline constexpr const char* EditorFilter = "WQEDIT Files (*.cmd)|*.cmd|All Files (*.*)|*.*";
inline constexpr long EditorOpenLimit = 40000;
inline constexpr int GoToLineLimit = 5000;

// The settings file's path through the command dialog library's ProfileFile, loaded for the one
// call; the bare name when the library or the routine cannot be had.
std::string EditorSettingsPath();

enum class OpenCheck { ok, cannot_open, too_large };
// Whether the Open command may open the file: readable, and at most the limit in bytes.
OpenCheck CheckFileToOpen(const std::string& path);

// The panes: the line holding `position` counted from 1 (at most 9999, "%04d"), its column
// from 1 (at most 999, "%03d"), and the clock in the 12-hour form.
std::string LinePaneText(const std::string& text, int position);
std::string ColumnPaneText(const std::string& text, int position);
std::string ClockPaneText(int hour, int minute);

int CountLines(const std::string& text);
// The selection of line n (kept within 1 and the line count) without its line end.
struct text_range {
    int start = 0;
    int length = 0;
};
text_range GoToLineSelection(const std::string& text, int n);

// What Find and Replace look for.
struct find_options {
    std::string what;
    bool match_case = false;
    bool whole_word = false;
    bool down = true;
};
// Whether the selection holds exactly the text looked for.
bool SelectionMatches(const std::string& text, text_range selection, const find_options& find);
// The next match from the selection in the chosen direction: downwards from the selection's
// start, past it when it is a match itself; upwards from one character before it. The search
// does not wrap round; length 0 when nothing is found.
text_range FindNextMatch(const std::string& text, text_range selection, const find_options& find);

// Help: the keyword of a command's or dialog's help context, empty when none is known (the
// contents are shown then), and the anchor of the keyword's topic in the help page.
inline constexpr const char* EditorHelpPage = "wqedit.html";
std::string EditorHelpKeyword(int context);
std::string HelpAnchor(const std::string& keyword);

// The view's font as the settings keep it: a height of 0 means the default font.
struct editor_font {
    int height = 0;
    int weight = 0;
    int italic = 0;
    int underline = 0;
    int pitch_and_family = 0;
    std::string face_name = "System";
};
editor_font ReadEditorFont(const std::string& settings_file);
void WriteEditorFont(const std::string& settings_file, const editor_font& font);
// Pages the print preview shows side by side (1 or 2), kept with the framework's settings.
int ReadPreviewPages(const std::string& settings_file);
void WritePreviewPages(const std::string& settings_file, int pages);

bool ReadPrintHeader(const std::string& settings_file);
void WritePrintHeader(const std::string& settings_file, bool on);

}  // namespace quorin::utils
