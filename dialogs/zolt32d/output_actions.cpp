// The output box's actions shared by the command console and the viewer (output_actions.h).
#include "dialogs/zolt32d/output_actions.h"

#include <fstream>
#include <sstream>

#include "dialogs/zolt32d/dialog_utils.h"
#include "dialogs/zolt32d/zolt32d.h"
#include "dialogs/zolt32t/text_pages.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/common_dialog.h"

namespace quorin::dialogs {

// Carries out the commands of an output box: copy, print, save and change its looks. Printing and
// saving both get their text through BoxLines, so they work on the same lines, and cancelling
// their dialogs ends the action without a message. A chosen font or colour is set on the box first
// and then written to the profile, from which ApplyOutputSettings reads it back.
std::vector<std::string> BoxLines(const ui::TextBox& box) {
    return SplitTextLines(box.text());
}

void CopyOutput(const ConnectType& session, ui::TextBox& box) {
    // With nothing selected the whole text is selected first, because the clipboard is filled from
    // sel_text. That selection stays on the box afterwards.
    if (box.sel_length() == 0) {
        box.SetSelStart(0);
        box.SetSelLength(static_cast<int>(box.text().size()));
    }
    ui::TheClipboard().SetText(box.sel_text());
    InfoBox(session.Style != 0, "Copy to Clipboard completed.");
}

void PrintOutput(const ConnectType& session, const ui::TextBox& box) {
    ui::CommonDialog dialog;
    dialog.flags = ui::PrintNoPageNums | ui::PrintNoSelection;
    dialog.ShowPrinter();
    if (dialog.cancelled()) return;
    bool printed = false;
    // An exception while printing counts the same as a false result, so the user gets the error
    // box either way.
    try {
        printed = PrintTextLines(session.AppName, BoxLines(box), nullptr);
    } catch (...) {
        printed = false;
    }
    if (printed) {
        InfoBox(session.Style != 0, "Printing completed.");
    } else {
        ErrorBox(session.Style != 0, "Cannot print.");
    }
}

bool WriteLinesFile(const std::string& path, const std::vector<std::string>& lines) {
    // Binary mode keeps the CR LF pairs exactly as written below, and trunc drops what an existing
    // file held.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const std::string& line : lines)
        out << line << "\r\n";
    // Closing flushes the buffered text, so a write error that shows up only then is still seen by
    // the fail test. An empty list gives an empty file and true.
    out.close();
    return !out.fail();
}

void SaveOutput(const ConnectType& session, const ui::TextBox& box) {
    ui::CommonDialog dialog;
    dialog.dialog_title = "Save Output";
    dialog.default_ext = "LST";
    dialog.filter = FileFilterText("Listing", "LST");
    dialog.flags = ui::FileOverwritePrompt | ui::FileHideReadOnly;
    dialog.ShowSave();
    if (dialog.cancelled() || dialog.file_name.empty()) return;
    if (!WriteLinesFile(dialog.file_name, BoxLines(box))) {
        InfoBox(session.Style != 0, "Cannot create file.");
        return;
    }
    InfoBox(session.Style != 0, "File saved.");
}

void ChooseOutputFont(const ConnectType& session, ui::TextBox& box) {
    ui::CommonDialog dialog;
    // The dialog opens on the box's present font and colour, so accepting it unchanged keeps both.
    dialog.font = box.font;
    dialog.color = box.fore_color;
    dialog.flags = ui::FontScreenFonts | ui::FontEffects;
    dialog.ShowFont();
    if (dialog.cancelled()) return;
    box.font = dialog.font;
    box.fore_color = dialog.color;
    WriteFontSettings(session, box.font, box.fore_color);
}

void ChooseOutputBackground(const ConnectType& session, ui::TextBox& box) {
    ui::CommonDialog dialog;
    dialog.color = box.back_color;
    dialog.ShowColor();
    if (dialog.cancelled()) return;
    box.back_color = dialog.color;
    WriteBackgroundColor(session, box.back_color);
}

void ApplyOutputSettings(const ConnectType& session, ui::TextBox& box) {
    ui::Color text_color = 0;
    ReadFontSettings(session, box.font, text_color);
    box.fore_color = text_color;
    box.back_color = ReadBackgroundColor(session);
}

}  // namespace quorin::dialogs
