// The client requests. Every file name a request carries is used exactly as given: it reaches
// the file system or the engine, never a shell, and a program is started from the words of its
// command line.
#include "frontend/session/client_requests.h"

#include <algorithm>

#include "dialogs/zolt32d/client_utils.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/session_boxes.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend {

namespace {

// Open: path and file must exist, no read-only box. Save: ask before overwriting, no read-only
// box, path must exist.
constexpr long OpenFlags = ui::FileMustExist | ui::FilePathMustExist | ui::FileHideReadOnly;
constexpr long SaveFlags = ui::FileOverwritePrompt | ui::FilePathMustExist | ui::FileHideReadOnly;

// frmListSelect's layout, in twips.
constexpr int ListLeft = 120;
constexpr int ListTop = 120;
constexpr int ListWidth = 3000;
constexpr int ListHeight = 2800;
constexpr int ItemMargin = 360;
constexpr int WidestList = 6750;
// What the form has beyond the list's width. With the starting list of 3000 the form is 4800 wide,
// so the buttons begin at 4800 - 1275 = 3525, clear of the list's right edge at 3120.
constexpr int FormMargin = 1800;
constexpr int ButtonsFromRight = 1275;

// Sends "#name=value" to the engine. The status is not passed on, so the request's answer does not
// depend on it.
void Assign(ServerSession& session, const std::string& variable, const std::string& value) {
    std::int16_t status = 0;
    ServerAssign(session, "#" + variable + "=" + value, status);
}

std::string Box(ServerSession& session, const std::string& text, std::uint32_t style) {
    const int answer = platform::ShowMessageBox(text, session.message_title, style);
    // The answer text depends on the button set as well as the button: an answer that is not
    // tested for falls to the last choice, so leaving a Yes/No/Cancel box any other way counts as
    // "C". A plain OK box answers "OK" whatever comes back.
    switch (style) {
        case platform::BoxYesNo:
            return answer == platform::AnswerYes ? "Y" : "N";
        case platform::BoxYesNoCancel:
            return answer == platform::AnswerYes ? "Y" : answer == platform::AnswerNo ? "N" : "C";
        case platform::BoxOkCancel:
            return answer == platform::AnswerOk ? "OK" : "C";
        default:
            return "OK";
    }
}

// GET_FILE and SAVE_FILE: the chosen path; the name and folder parts go to the variables of
// pieces 4 and 5 even when the user cancelled (then both are empty).
std::string ChooseFile(ServerSession& session, const std::string& request, bool save) {
    ui::CommonDialog dialog;
    const std::string title = NthPiece(request, 2, "$");
    const std::string filter = NthPiece(request, 3, "$");
    dialog.dialog_title = !title.empty() ? title : save ? "Save File" : "Open File";
    dialog.filter = !filter.empty() ? filter : "All Files|*.*";
    dialog.filter_index = 1;
    dialog.file_name = "";
    dialog.flags = save ? SaveFlags : OpenFlags;
    if (save) {
        dialog.ShowSave();
    } else {
        dialog.ShowOpen();
    }
    // A cancelled dialog is turned into an empty path here, and the name and folder parts below
    // are taken from it, so no separate cancel branch is needed.
    const std::string path = dialog.cancelled() ? "" : dialog.file_name;
    const std::string name_variable = NthPiece(request, 4, "$");
    const std::string folder_variable = NthPiece(request, 5, "$");
    // A variable is set only when the request names it. GET_FILE$Pick one$Text|*.txt$FN$FD sets
    // both FN and FD; SAVE_FILE$$$$FD leaves piece 4 empty and sets only FD.
    if (!name_variable.empty()) Assign(session, name_variable, FileNamePart(path));
    if (!folder_variable.empty()) Assign(session, folder_variable, DirectoryPart(path, false));
    return path;
}

// ERASE_SRV, CLIP_COPY and CLIP_PASTE: the name when the call worked.
std::string NameIfDone(const std::string& name, int (*call)(ServerSession&, const std::string&),
                       ServerSession& session) {
    // An empty name ends here, before the engine or the clipboard is touched.
    if (name.empty()) return "";
    return call(session, name) == 0 ? name : "";
}

// Picks one of the three lists by the mode in piece 2 of the Tag; an empty or unknown mode means
// list 0. The Tag must still hold the request, so call this before the answer replaces it.
ui::ListBox& ChosenList(ui::Form& form) {
    int list = 0;
    const std::string mode = UpperCase(NthPiece(form.tag, 2, "$"));
    if (mode == "SIMPLE" || mode == "1") list = 1;
    if (mode == "EXTENDED" || mode == "2") list = 2;
    return form.Get<ui::ListBox>("lstSelect", list);
}

// The items from the variable of piece 3, and the form as wide as its widest item.
void FillListSelect(ServerSession& session, ui::Form& form) {
    ui::ListBox& chosen = ChosenList(form);
    for (ui::Control* list : form.Array("lstSelect"))
        list->visible = list == &chosen;
    form.caption = NthPiece(form.tag, 4, "$");
    std::int16_t status = 0;
    const std::string variable = NthPiece(form.tag, 3, "$");
    // Without "=value" the same call reads the variable back. A request that names no variable
    // leaves the list empty.
    const std::string items = variable.empty() ? "" : ServerAssign(session, "#" + variable, status);
    int widest = 0;
    if (!items.empty()) {
        // Commas separate the items, so an item cannot contain one.
        for (int i = 1, n = CountPieces(items, ","); i <= n; ++i) {
            const std::string item = NthPiece(items, i, ",");
            chosen.AddItem(item);
            widest = std::max(widest, ui::TextWidth(chosen.font, item));
        }
    }
    // A widest text of 5000 gives a list of 5360 and a form of 7160; one of 7000 would give 7360
    // and is held at 6750, with a form of 8550.
    const int wanted = std::min(widest + ItemMargin, WidestList);
    // The list only grows: short items keep the designed width.
    if (wanted > chosen.width) {
        for (ui::Control* list : form.Array("lstSelect"))
            list->width = wanted;
        form.Resize(wanted + FormMargin, form.height());
        // Centred after Resize, because the new width is needed.
        form.left = (ui::App().screen_width() - form.width()) / 2;
    }
    // Outside the test above, as the buttons hang on the form's right edge whether or not it grew.
    for (const char* button : {"cmdOK", "cmdCancel"})
        form.Get(button).left = form.width() - ButtonsFromRight;
}

void AcceptListSelect(ServerSession& session, ui::Form& form) {
    ui::ListBox& list = ChosenList(form);
    // In single mode an index below 0 means no selection and answers empty. Piece 5 is not used in
    // this mode, so no position is assigned.
    if (list.multi_select == ui::SelectSingle) {
        form.tag = list.list_index() >= 0 ? list.List(list.list_index()) : "";
    } else {
        // Both strings are built in step, in list order. With A,B,C and the first and third
        // selected they become "A,C" and "1,3"; positions count from 1 while the list counts from
        // 0.
        std::string items, positions;
        for (int i = 0; i < list.list_count(); ++i) {
            if (!list.Selected(i)) continue;
            if (!items.empty()) {
                items += ",";
                positions += ",";
            }
            items += list.List(i);
            positions += std::to_string(i + 1);
        }
        // Must be read before the Tag is overwritten with the items below, since the variable's
        // name is in the request.
        const std::string index_variable = NthPiece(form.tag, 5, "$");
        if (!index_variable.empty()) Assign(session, index_variable, positions);
        form.tag = items;
    }
    // Hiding ends the modal Show in ShowListSelect but keeps the form loaded, so the Tag can still
    // be read there.
    form.Hide();
}

}  // namespace

std::string StartCommandLineProgram(const std::string& line) {
    if (line.empty()) return "NO_COMMAND";
    return dialogs::StartCommandLine(line) ? "OK" : "ERROR";
}

std::string AnswerClientRequest(ServerSession& session, const std::string& request) {
    // Only the key is put in upper case; file names, texts and variable names keep their case.
    const std::string key = UpperCase(NthPiece(request, 1, "$"));
    const std::string first = NthPiece(request, 2, "$");
    if (key == "YES_NO") return Box(session, first, platform::BoxYesNo);
    if (key == "YES_NO_CANCEL") return Box(session, first, platform::BoxYesNoCancel);
    if (key == "OK_CANCEL") return Box(session, first, platform::BoxOkCancel);
    if (key == "OK") return Box(session, first, platform::BoxOk);
    if (key == "GET_FILE") return ChooseFile(session, request, false);
    if (key == "SAVE_FILE") return ChooseFile(session, request, true);
    // The file copies get the whole request, as they need more than its first argument.
    if (key == "TO_SRV") return SendFileToServer(session, request, false);
    if (key == "TO_TXT") return SendFileToServer(session, request, true);
    if (key == "FROM_SRV") return FetchFileFromServer(session, request, false);
    if (key == "FROM_TXT") return FetchFileFromServer(session, request, true);
    if (key == "ERASE_SRV") return NameIfDone(first, DeleteServerFile, session);
    if (key == "CLIP_COPY") return NameIfDone(first, ServerFileToClipboard, session);
    if (key == "CLIP_PASTE") return NameIfDone(first, ClipboardToServerFile, session);
    if (key == "EXECUTE") return StartCommandLineProgram(first);
    // The quotes keep an empty choice apart from no answer: Cancel sends '' and not an empty text,
    // which the engine's ACCEPT would replace by its default.
    if (key == "LIST") return "'" + ShowListSelect(session, request) + "'";
    // The hook receives the request complete, with its key as it was typed.
    if (key == "HOOK") return session.Host().HandleHookRequest(request);
    // An unknown or empty key is answered with an empty text and has no other effect.
    return "";
}

void DesignListSelectForm(ServerSession& session, ui::Form& form) {
    form.caption = "Select";
    form.border_style = 3;
    form.Resize(ListWidth + FormMargin, ListHeight + 600);
    // The index doubles as the selection mode: list 0 is single, 1 simple and 2 extended, which is
    // what ChosenList relies on. The lists lie on top of each other, and FillListSelect shows just
    // the one in use.
    for (int i = 0; i < 3; ++i) {
        auto& list = form.Add<ui::ListBox>(ui::ControlKind::ListBox, "lstSelect", i);
        list.left = ListLeft;
        list.top = ListTop;
        list.width = ListWidth;
        list.height = ListHeight;
        list.multi_select = i;
        list.visible = i == 0;
        list.SetTabIndex(0);
        // Only the single list accepts on a double click; in the other two a selection may still
        // be under way.
        if (i == 0) list.events.DblClick = [&session, &form] { AcceptListSelect(session, form); };
    }
    auto& ok = form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, "cmdOK");
    ok.caption = "OK";
    ok.SetDefault(true);
    auto& cancel = form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, "cmdCancel");
    cancel.caption = "Cancel";
    cancel.SetCancel(true);
    for (ui::CommandButton* button : {&ok, &cancel}) {
        button->left = form.width() - ButtonsFromRight;
        button->width = 1095;
        button->height = 375;
    }
    ok.top = ListTop;
    cancel.top = ListTop + 480;
    ok.events.Click = [&session, &form] { AcceptListSelect(session, form); };
    cancel.events.Click = [&form] {
        // The Tag holds the request until now; left alone, it would be returned as the answer.
        form.tag = "";
        form.Hide();
    };
    form.events.QueryUnload = [&form](bool& cancel_unload, int mode) {
        // Other unloads must go through, above all the one ShowListSelect makes itself once it has
        // the answer.
        if (mode != ui::UnloadFromControlMenu) return;
        form.tag = "";
        form.Hide();
        // The close box only hides the form, since ShowListSelect still has to read the Tag and
        // does the unloading.
        cancel_unload = true;
    };
}

void RegisterListSelectForm(ServerSession& session) {
    ui::App().RegisterForm(ListSelectFormName,
                           [&session](ui::Form& form) { DesignListSelectForm(session, form); });
}

std::string ShowListSelect(ServerSession& session, const std::string& request) {
    RegisterListSelectForm(session);
    ui::Form& form = ui::App().LoadForm(ListSelectFormName);
    // Comes before FillListSelect, which takes the mode, the variable and the caption from the
    // Tag. From here to the end of Show the Tag changes from request to answer.
    form.tag = request;
    FillListSelect(session, form);
    ShowDefaultCursor();
    form.Show(true);
    // A copy, because the form is unloaded before the return.
    std::string answer = form.tag;
    ui::App().Unload(form);
    return answer;
}

}  // namespace quorin::frontend
