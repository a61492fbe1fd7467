// The small dialogs: the about box, the pick-one lists, the text prompt, the file name
// prompts, the viewer of a listing, the connection status box and the list editor. Each is a
// form made for the call and unloaded before it returns.
#include "dialogs/zolt32d/small_dialogs.h"

#include <sys/sysinfo.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "dialogs/zolt32d/client_utils.h"
#include "dialogs/zolt32d/command_bridge.h"
#include "dialogs/zolt32d/dialog_utils.h"
#include "dialogs/zolt32d/form_parts.h"
#include "dialogs/zolt32d/output_actions.h"
#include "dialogs/zolt32d/zolt32d.h"
#include "dialogs/zolt32t/text_pages.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::dialogs {

namespace {

// Builds modal forms and hands the user's answer back to C callers. The buttons close a form
// through CloseWith, and the code after Show(true) takes the tag "OK" as acceptance and anything
// else as a cancel. Results are read before Unload, since the controls go with the form. Splitting
// choices, building the LIST command and reading memory figures are done by functions that touch
// no form. The exported functions at the end turn null input strings into empty ones and return
// early on a null session.
constexpr int OutTextSize = 255;
// Limits the list editor both ways: the size Load gives GetList to fill and, together with
// CommandAreaSize, the longest command Save sends.
constexpr int ListAreaSize = 32000;
constexpr int ListItemSize = 254;
constexpr int ListLabelSize = 255;
constexpr std::int16_t ListObjectKind = 12;

// A std::string must not be built from a null pointer, so strings from C callers pass through here
// first.
std::string Text(const char* text) {
    return text != nullptr ? text : "";
}

// Runs the form modally and unloads it; true when it ended with OK.
bool RunModal(ui::Form& form) {
    form.Show(true);
    // The tag belongs to the form, so it is read before Unload. Functions that also need a
    // control's content do these steps themselves, because the control is gone once this returns.
    const bool ok = form.tag == "OK";
    ui::App().Unload(form);
    return ok;
}

// The position given is that of OK; Cancel starts 1220 further right, a gap of 120 after the 1100
// wide button. The handlers hold a reference to the form and are valid only as long as it is
// loaded.
void AddOkCancel(ui::Form& form, int left, int top) {
    auto& ok = AddButton(form, "btnOK", "OK", {left, top, 1100, 375});
    ok.SetDefault(true);
    ok.events.Click = [&form] { CloseWith(form, "OK"); };
    auto& cancel = AddButton(form, "btnCancel", "Cancel", {left + 1220, top, 1100, 375});
    cancel.SetCancel(true);
    cancel.events.Click = [&form] { CloseWith(form, ""); };
}

// A pick-one list in a combo box (drop-down list) or a list box.
void PickOne(bool combo, std::int16_t style, const char* caption, const char* items,
             std::int16_t* index) {
    // The index carries the first choice in and the answer out, so without it nothing is shown.
    if (index == nullptr) return;
    ui::Form& form = NewDialog(combo ? ComboBoxForm : ListBoxForm, Text(caption), 3900,
                               combo ? 1500 : 3300, style != 0);
    // Both kinds of control are driven through this one pointer, so filling, selecting and reading
    // are written once.
    ui::ListBox* list = nullptr;
    if (combo) {
        auto& box = AddControl<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cboItems",
                                             {120, 120, 3540, 315});
        box.style = 2;
        list = &box;
    } else {
        list = &AddControl<ui::ListBox>(form, ui::ControlKind::ListBox, "lstItems",
                                        {120, 120, 3540, 2160});
    }
    for (const std::string& item : ChoiceItems(Text(items)))
        list->AddItem(item);
    // An index outside the list selects nothing at first. Positions count only the items
    // ChoiceItems keeps: in "a,,b" the item b is 1, not 2.
    if (*index >= 0 && *index < list->list_count()) list->SetListIndex(*index);
    AddOkCancel(form, 1320, combo ? 600 : 2400);
    // RunModal would unload the form before the selection could be read. Cancel gives -1, so the
    // caller's first index is not kept.
    const bool ok = [&] {
        form.Show(true);
        return form.tag == "OK";
    }();
    *index = static_cast<std::int16_t>(ok ? list->list_index() : -1);
    ui::App().Unload(form);
}

// The file name prompt of open (or save).
std::int16_t FilePrompt(bool save, std::int16_t style, const char* caption, const char* description,
                        const char* extension, char* path) {
    // The same title is used for this prompt and for the file dialog behind its Files button.
    const std::string title =
        Text(caption).empty() ? (save ? "File Save As" : "File Open") : Text(caption);
    ui::Form& form = NewDialog(save ? FileSaveForm : FileOpenForm, title, 5400, 1900, style != 0);
    AddLabel(form, "lblName", "File &Name:", {120, 120, 5000, 255});
    auto& name = AddEdit(form, "txtName", OutTextSize, {120, 390, 5040, 315});
    auto& ok = AddButton(form, "btnOK", "OK", {120, 900, 1100, 375});
    ok.SetDefault(true);
    auto& cancel = AddButton(form, "btnCancel", "Cancel", {1340, 900, 1100, 375});
    cancel.SetCancel(true);
    auto& files = AddButton(form, "btnFiles", "&Files...", {2560, 900, 1100, 375});
    const std::string desc = Text(description), ext = Text(extension);
    // The strings are copied into the handler, while the name box is held by reference; it stays
    // loaded until Show(true) below has returned.
    files.events.Click = [&, save, title, desc, ext] {
        ui::CommonDialog dialog;
        dialog.dialog_title = title;
        dialog.filter = FileFilterText(desc, ext);
        dialog.filter_index = 1;
        dialog.default_ext = ext;
        // Saving asks before overwriting, and opening demands an existing file. These flags act on
        // names picked in this dialog; a name typed into the box reaches the caller without them.
        dialog.flags = save ? (ui::FileOverwritePrompt | ui::FileHideReadOnly)
                            : (ui::FileHideReadOnly | ui::FileMustExist);
        if (save) {
            dialog.ShowSave();
        } else {
            dialog.ShowOpen();
        }
        // A cancelled or empty pick leaves what the user had typed.
        if (!dialog.cancelled() && !dialog.file_name.empty()) name.SetText(dialog.file_name);
    };
    // A blank name keeps the form open, so a return of 0 means that a name was given.
    ok.events.Click = [&form, &name, style] {
        if (TrimBlanks(name.text()).empty()) {
            InfoBox(style != 0, "Enter a file name.");
            return;
        }
        CloseWith(form, "OK");
    };
    cancel.events.Click = [&form] { CloseWith(form, ""); };
    form.Show(true);
    const bool chosen = form.tag == "OK";
    const std::string typed = TrimBlanks(name.text());
    ui::App().Unload(form);
    // After Cancel the caller's path is left as it was. After OK its buffer must have room for
    // OutTextSize bytes, the size given to CopyOut.
    if (!chosen) return 1;
    CopyOut(typed, path, OutTextSize);
    return 0;
}

std::string ReadBoxText(const std::string& raw) {
    // The box shows lines ended by CR LF, whatever ends them in the file.
    std::string out;
    // The extra sixteenth covers the added carriage returns when lines average sixteen characters
    // or more, line feed included; with shorter lines the string simply grows.
    out.reserve(raw.size() + raw.size() / 16);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Dropping each CR and writing each LF as a pair turns "a\r\nb\n" into "a\r\nb\r\n"
        // without doubling the first CR. A CR that stands alone vanishes: "a\rb" gives "ab".
        if (raw[i] == '\r') continue;
        if (raw[i] == '\n') {
            out += "\r\n";
        } else {
            out += raw[i];
        }
    }
    return out;
}

// The list editor's form.
class ListEditor {
  public:
    // The form is made with style_, which must stay declared before form_, as members are
    // initialised in declaration order. The handlers capture this, so the editor has to live until
    // Run returns.
    explicit ListEditor(ConnectType& session)
        : session_(session),
          style_(session.Style != 0),
          form_(NewDialog(ListForm, "Edit List", 6600, 5200, style_)) {
        ui::Form& f = form_;
        f.help_context_id = 2000;
        AddLabel(f, "lblName", "&Name:", {120, 120, 1000, 255});
        name_ = &AddEdit(f, "txtName", 0, {1200, 120, 3600, 315});
        AddLabel(f, "lblLabel", "L&abel:", {120, 540, 1000, 255});
        label_ = &AddEdit(f, "txtLabel", 0, {1200, 540, 3600, 315});
        AddLabel(f, "lblList", "Lis&t:", {120, 960, 1000, 255});
        list_ = &AddEdit(f, "txtList", 0, {1200, 960, 3600, 3300});
        list_->multi_line = true;
        status_ = &AddLabel(f, "lblStatus", "Not Saved", {1200, 4380, 3600, 255});
        const int x = 5040;
        auto& load = AddButton(f, "btnLoad", "&Load", {x, 120, 1300, 375});
        load.SetDefault(true);
        auto& index = AddButton(f, "btnIndex", "&Index...", {x, 600, 1300, 375});
        auto& save = AddButton(f, "btnSave", "&Save", {x, 1080, 1300, 375});
        auto& reset = AddButton(f, "btnReset", "&Reset", {x, 1560, 1300, 375});
        auto& help = AddButton(f, "btnHelp", "&Help", {x, 2040, 1300, 375});
        auto& close = AddButton(f, "btnClose", "&Close", {x, 2520, 1300, 375});
        close.SetCancel(true);
        load.events.Click = [this] { Load(); };
        index.events.Click = [this] { Index(); };
        save.events.Click = [this] { Save(); };
        reset.events.Click = [this] {
            name_->SetText("");
            label_->SetText("");
            list_->SetText("");
            status_->caption = "Not Saved";
        };
        help.events.Click = [] { ui::ShowHelp(2000); };
        close.events.Click = [this] { CloseWith(form_, ""); };
        // Takes back the "Saved" that Save has set as soon as the list text changes again.
        list_->events.Change = [this] { status_->caption = "Not Saved"; };
    }

    // Unloading the form leaves the control pointers without controls, so an editor can be run
    // only once.
    void Run() {
        ui::SetHelpFile(HelpFilePath("ZOLTLIB"));
        form_.Show(true);
        ui::App().Unload(form_);
    }

  private:
    // On success name holds the trimmed text. On failure the user has been told and put back in
    // the name box, and the callers just return.
    bool NameGiven(std::string& name) {
        name = TrimBlanks(name_->text());
        if (!name.empty()) return true;
        InfoBox(style_, "Enter a list name.");
        form_.SetFocus(*name_);
        return false;
    }

    void Load() {
        std::string name;
        if (!NameGiven(name)) return;
        // Both boxes are emptied before the engine is asked, so a name that is not found leaves no
        // items of the former list on view.
        label_->SetText("");
        list_->SetText("");
        // One zero byte more than GetList is told of, so the text stays terminated even if it
        // fills the whole size.
        std::vector<char> area(ListAreaSize + 1, '\0');
        std::int16_t count = 0;
        if (GetList(&session_, name.c_str(), ListAreaSize, area.data(), &count) != 0) {
            InfoBox(style_, "Cannot find list.");
            form_.SetFocus(*name_);
            return;
        }
        std::string lines;
        const std::int32_t n = GetListCount(area.data());
        for (std::int32_t i = 0; i < n; ++i) {
            char item[ListItemSize] = {};
            // An item that cannot be read or is empty is left out, and the others still show.
            if (GetListItem(i, area.data(), ListItemSize, item) != 0 || item[0] == '\0') continue;
            lines += std::string(item) + "\r\n";
        }
        // An empty list shows as "null", the word ListCommand writes for one, so loading and
        // saving it unchanged yields the same empty list.
        list_->SetText(lines.empty() ? "null" : lines);
        // The size passed is one less than this zeroed buffer, which keeps a final zero. If either
        // the result or the status reports a failure, the label box stays empty and the items
        // remain.
        char label[ListLabelSize] = {};
        std::int16_t status = 0;
        if (SrvLabel(&session_.Handle, ListObjectKind, name.c_str(), ListLabelSize - 1, label,
                     &status) == 0 &&
            status == 0)
            label_->SetText(label);
        status_->caption = "Not Saved";
        form_.SetFocus(*list_);
    }

    void Index() {
        char names[128] = {};
        char type[16] = {};
        std::int16_t count = 0;
        // Any result but 0 leaves the name box as it was. The 127 is one below the size of the
        // zeroed buffer, so a final zero remains.
        if (DoIndex(&session_, 3, 0, "List", 127, names, type, &count) != 0) return;
        name_->SetText(names);
        form_.SetFocus(*name_);
    }

    void Save() {
        std::string name;
        if (!NameGiven(name)) return;
        // The command is built from the boxes alone, so a new list can be saved without loading
        // one first.
        const std::string command =
            ListCommand(name, label_->text(), SplitTextLines(list_->text()));
        // The bridge carries a command of limited length: a longer list is refused whole
        // rather than stored cut short.
        if (command.size() > std::min<std::size_t>(ListAreaSize, CommandAreaSize)) {
            InfoBox(style_, "List command failed.");
            return;
        }
        // The status turns to "Saved" only after the command has succeeded; otherwise it keeps its
        // text.
        if (DoMuteCmd(&session_, command.c_str()) == 0) {
            InfoBox(style_, "List saved.");
            status_->caption = "Saved";
        } else {
            InfoBox(style_, "List command failed.");
        }
    }

    // Refers to the caller's record, which has to outlive the editor.
    ConnectType& session_;
    bool style_;
    ui::Form& form_;
    // These point to controls that belong to the form; the editor does not free them.
    ui::TextBox* name_ = nullptr;
    ui::TextBox* label_ = nullptr;
    ui::TextBox* list_ = nullptr;
    ui::Label* status_ = nullptr;
};

}  // namespace

// Splits at commas and drops empty pieces, so "a,,b," gives a and b. Blanks around an item are
// kept.
std::vector<std::string> ChoiceItems(std::string_view items) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= items.size()) {
        std::size_t end = items.find(',', start);
        if (end == std::string_view::npos) end = items.size();
        if (end > start) out.emplace_back(items.substr(start, end - start));
        // Steps past the comma. After the last piece end equals the size, so start becomes size +
        // 1 and the loop stops; an empty input makes one pass and yields nothing.
        start = end + 1;
    }
    return out;
}

// Blank lines are skipped, and the others are trimmed and joined by commas: the name GNP, no label
// and the lines " A", "" and "B" give "LIST GNP = A,B;". Without items the right side becomes
// null.
std::string ListCommand(const std::string& name, const std::string& label,
                        const std::vector<std::string>& lines) {
    std::string command = "LIST " + name;
    // The label is put between double quotes, so it goes through StripQuotes first; if nothing
    // remains, the label part is left out.
    const std::string bare = StripQuotes(label);
    if (!bare.empty()) command += " \"" + bare + "\" ";
    std::string items;
    for (const std::string& line : lines) {
        const std::string item = TrimBlanks(line);
        if (item.empty()) continue;
        if (!items.empty()) items += ",";
        items += item;
    }
    return command + " = " + (items.empty() ? std::string("null") : items) + ";";
}

std::string AboutText() {
    // Memory in use is what the system could not hand out at once (its cache counts as free).
    unsigned long long total_kb = 0, available_kb = 0;
    std::ifstream meminfo("/proc/meminfo");
    // Each line holds a key, a number and perhaps a unit. Skipping the rest of the line makes the
    // next read start at a key, and a number that cannot be read ends the loop.
    for (std::string key; meminfo >> key;) {
        unsigned long long value = 0;
        meminfo >> value;
        if (key == "MemTotal:") total_kb = value;
        if (key == "MemAvailable:") available_kb = value;
        meminfo.ignore(64, '\n');
    }
    // Taken when meminfo gave no total. The freeram figure leaves out the cache, so the load can
    // come out higher here than from MemAvailable.
    if (total_kb == 0) {
        struct sysinfo info {};
        if (::sysinfo(&info) == 0) {
            // The counts are in units of mem_unit bytes, hence the product divided by 1024 to get
            // KB.
            const unsigned long long unit = info.mem_unit != 0 ? info.mem_unit : 1;
            total_kb = info.totalram * unit / 1024;
            available_kb = info.freeram * unit / 1024;
        }
    }
    // With 16000 KB in all and 4000 available, 4000 * 100 / 16000 is 25 and the load is 75. The
    // cap at 100 keeps the load from falling below 0, and the test of the total avoids a division
    // by zero.
    const int load = total_kb > 0 ? static_cast<int>(100 - std::min<unsigned long long>(
                                                               100, available_kb * 100 / total_kb))
                                  : 0;
    return "QUORIN\nEconomic time-series analysis and modelling\n" + std::string(44, '_') +
           "\n\nTotal Memory " + std::to_string(total_kb) + " KB\nMemory Load " +
           std::to_string(load) + "%";
}

}  // namespace quorin::dialogs

using namespace quorin;
using namespace quorin::dialogs;

extern "C" {

void DoAbout(std::int16_t style, const char* title) {
    ui::Form& form = NewDialog(AboutForm, "About " + Text(title), 4800, 3000, style != 0);
    auto& text = AddLabel(form, "lblAbout", AboutText(), {120, 120, 4560, 1900});
    text.alignment = 2;
    text.word_wrap = true;
    auto& ok = AddButton(form, "btnOK", "OK", {1850, 2160, 1100, 375});
    ok.SetDefault(true);
    // The single button is both the default and the cancel button, so Enter and Esc each close the
    // box.
    ok.SetCancel(true);
    ok.events.Click = [&form] { CloseWith(form, "OK"); };
    RunModal(form);
}

// On entry the index names the item to select first; on return it is the chosen position, or -1
// after Cancel. DoListBox keeps the same rule.
void DoComboBox(std::int16_t style, const char* caption, const char* items, std::int16_t* index) {
    PickOne(true, style, caption, items, index);
}

void DoListBox(std::int16_t style, const char* caption, const char* items, std::int16_t* index) {
    PickOne(false, style, caption, items, index);
}

// Returns 0 on OK and 1 on Cancel, which leaves the caller's text alone. Unlike the file name
// prompts, OK with nothing typed is accepted and hands back an empty string. The buffer needs room
// for OutTextSize bytes.
std::int16_t DoTextBox(std::int16_t style, const char* caption, const char* prompt, char* text) {
    ui::Form& form = NewDialog(TextBoxForm, Text(caption), 5400, 1900, style != 0);
    AddLabel(form, "lblPrompt", Text(prompt), {120, 120, 5000, 255});
    auto& edit = AddEdit(form, "txtText", OutTextSize, {120, 390, 5040, 315});
    AddOkCancel(form, 2820, 900);
    form.Show(true);
    const bool ok = form.tag == "OK";
    const std::string typed = TrimBlanks(edit.text());
    ui::App().Unload(form);
    if (!ok) return 1;
    CopyOut(typed, text, OutTextSize);
    return 0;
}

std::int16_t DoFileOpen(std::int16_t style, const char* caption, const char* description,
                        const char* extension, char* path) {
    return FilePrompt(false, style, caption, description, extension, path);
}

std::int16_t DoFileSave(std::int16_t style, const char* caption, const char* description,
                        const char* extension, char* path) {
    return FilePrompt(true, style, caption, description, extension, path);
}

void DoView(ConnectType* session, const char* file) {
    if (session == nullptr) return;
    const bool style = session->Style != 0;
    std::string path = Text(file);
    // An empty name stands for the session's own scratch output, which is how DoStartUp shows a
    // failed query. If no path can be made for it, the function returns without a message.
    if (path.empty() && !TempFilePath(std::string(session->AppName) + ".TMP", path)) return;
    // Binary mode delivers the bytes as stored and leaves the line ends to ReadBoxText.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        InfoBox(style, "Cannot find view file.");
        return;
    }
    std::ostringstream all;
    all << in.rdbuf();
    // The limit applies to the raw bytes, before ReadBoxText adds any. An empty file passes: the
    // << above then sets a fail state on all, which is not tested, and the box opens empty.
    if (in.bad() || all.str().size() > ViewLimit) {
        InfoBox(style, "File is too big.");
        return;
    }
    ui::Form& form = NewDialog(ViewForm, session->AppName, 9000, 6600, style);
    auto& box = AddMemo(form, "txtView", {120, 600, 8700, 5400});
    ApplyOutputSettings(*session, box);
    box.SetText(ReadBoxText(all.str()));
    // Tool buttons: a short word on the face, the full hint beside the pointer.
    struct tool {
        const char* name;
        const char* face;
        const char* hint;
    };
    // The names are looked up again by the form.Get calls below, so both places must change
    // together.
    const tool tools[] = {{"btnPrint", "Print", "Print"},
                          {"btnCopy", "Copy", "Copy to Clipboard"},
                          {"btnSave", "Save", "Save to file"},
                          {"btnFont", "Font", "Set font"},
                          {"btnColor", "Color", "Set background color"}};
    int x = 120;
    for (const tool& t : tools) {
        auto& b = AddButton(form, t.name, t.face, {x, 120, 900, 375});
        b.tool_tip_text = t.hint;
        // Buttons are 900 wide with 60 between them, so the five start at 120, 1080, 2040, 3000
        // and 3960.
        x += 960;
    }
    // The handlers hold references to the record and the text box. The form is modal, so both are
    // still there for each click.
    ConnectType& s = *session;
    form.Get("btnPrint").events.Click = [&s, &box] { PrintOutput(s, box); };
    form.Get("btnCopy").events.Click = [&s, &box] { CopyOutput(s, box); };
    form.Get("btnSave").events.Click = [&s, &box] { SaveOutput(s, box); };
    form.Get("btnFont").events.Click = [&s, &box] { ChooseOutputFont(s, box); };
    form.Get("btnColor").events.Click = [&s, &box] { ChooseOutputBackground(s, box); };
    auto& close = AddButton(form, "btnClose", "&Close", {7680, 6120, 1140, 375});
    close.SetCancel(true);
    close.SetDefault(true);
    close.events.Click = [&form] { CloseWith(form, ""); };
    form.Resize(9000, 6600 + 120);
    RunModal(form);
}

void DoStatus(ConnectType* session) {
    if (session == nullptr) return;
    // Lines left empty still get a label, which keeps the others in place: an attached session
    // fills only the second and third, a session with its own engine all four.
    std::string lines[4];
    if (session->Attached) {
        lines[1] = session->AppName;
        lines[2] =
            session->Protocol == 1 ? "Connected to a remote server" : "Connected to a local server";
    } else {
        lines[0] = session->AppName;
        lines[1] = session->ProgramName;
        lines[2] = std::string("Path ") + session->WorkDir;
        lines[3] = "Connected to Windows";
    }
    ui::Form& form = NewDialog(StatusForm, "Connect Status", 5400, 2400, session->Style != 0);
    for (int i = 0; i < 4; ++i) {
        // Rows are 300 apart, so the tops run 120, 420, 720 and 1020, clear of the button at 1440.
        auto& line = AddLabel(form, "lblLine" + std::to_string(i + 1), lines[i],
                              {120, 120 + i * 300, 5040, 255});
        line.alignment = 2;
    }
    auto& ok = AddButton(form, "btnOK", "OK", {2150, 1440, 1100, 375});
    ok.SetDefault(true);
    ok.SetCancel(true);
    ok.events.Click = [&form] { CloseWith(form, "OK"); };
    RunModal(form);
}

std::int16_t DoList(ConnectType* session) {
    if (session == nullptr) return 0;
    // The temporary editor lives to the end of this statement, long enough for Run to show its
    // form and unload it.
    ListEditor(*session).Run();
    return 0;
}

}  // extern "C"
