// ProcEdit (proc_edit.h).
#include "frontend/editors/proc_edit.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

#include "frontend/dialogs/common/selector_forms.h"
#include "frontend/editors/go_to.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::editors {

using dialogs::Place;
using ui::ControlKind;

namespace {

constexpr int HelpContext = 16900;
// No echo and no history line.
constexpr int QuietFlags = 3;
// The codes of the function keys follow one another, so F3 is two after F1.
constexpr int KeyF3 = ui::KeyF1 + 2;
constexpr int ProcedureKind = 14;
constexpr int SelectorSingleWithBankAndVersion = 14;

// The cast keeps bytes above 127 positive. As a signed char they would be negative and pass for
// blanks, which would split words at accented letters.
bool IsSeparator(char c) {
    return static_cast<unsigned char>(c) <= 32 || c == '\'' || c == '"' || c == ';';
}

// The text without the blanks and line ends around it: the dump ends its last line and adds an
// empty one, which are no part of the procedure's size.
std::string TrimLines(const std::string& text) {
    // A text of nothing but blanks and line ends gives an empty string, which Retrieve takes as
    // procedure not found.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Characters are changed one for one, so a position found in the lowered text is valid in the
// original. The cast is needed because tolower is undefined for negative values.
std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The position (0-based) of the needle in the text from `from` on, without regard to case.
std::size_t FindNoCase(const std::string& text, const std::string& needle, std::size_t from) {
    // An empty needle would match at once, so it counts as not found.
    if (needle.empty() || from > text.size()) return std::string::npos;
    return Lower(text).find(Lower(needle), from);
}

// The first word of each command of a text (commands end at ';' outside quotes), upper case,
// past any option block.
std::vector<std::string> CommandWords(const std::string& text) {
    // The list has one entry per command, so an index into it is also the number of the command.
    // The text "IF A THEN DO; X=1; END;" gives IF, X and END.
    std::vector<std::string> words;
    std::string command;
    char quote = 0;
    auto finish = [&] {
        std::size_t at = command.find_first_not_of(" \t\r\n");
        if (at != std::string::npos && command[at] == '<') {
            // The option block is skipped up to its closing bracket. Without one there is no word
            // to read, and the command gets an empty entry.
            const std::size_t close = command.find('>', at);
            at = close == std::string::npos ? std::string::npos
                                            : command.find_first_not_of(" \t\r\n", close + 1);
        }
        std::string word;
        while (at != std::string::npos && at < command.size() &&
               std::isalpha(static_cast<unsigned char>(command[at])) != 0)
            word += static_cast<char>(std::toupper(static_cast<unsigned char>(command[at++])));
        // The word is added even when it is empty, because ProcedureTextIsWhole compares positions
        // in the list with its length to see whether a command follows.
        words.push_back(word);
        command.clear();
    };
    for (char c : text) {
        if (quote != 0) {
            // A quote is closed by its own kind alone, so an apostrophe within double quotes does
            // not end the string, and a semicolon in either kind of string does not end the
            // command.
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            finish();
            continue;
        }
        command += c;
    }
    // A last command without its semicolon still counts, while blanks left after the last
    // semicolon do not.
    if (command.find_first_not_of(" \t\r\n") != std::string::npos) finish();
    return words;
}

}  // namespace

// ---- what the editor computes

procedure_header SetProcedureBank(const std::string& text, const std::string& target_bank) {
    // With target WORK, "PROCEDURE OLD:P1; X=1;" becomes the prefix "PROCEDURE ", the new name
    // WORK:P1 and the rest from the semicolon on. With an empty target the same text gets the name
    // P1, so a bank already written there is taken out.
    std::string prefix;
    std::string word;
    int count = 0;
    std::string name;
    std::size_t stop = std::string::npos;
    // A finished word: the second one is the name, and the scan ends at what ended it.
    auto finish_word = [&](std::size_t at) {
        // Separators in a row end no word, so several blanks before the name do not disturb the
        // count.
        if (word.empty()) return false;
        if (++count == 2) {
            name = word;
            stop = at;
            return true;
        }
        prefix += word;
        word.clear();
        return false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') {
            // An option block may follow a word without a blank, so the bracket ends the word as a
            // separator does.
            if (finish_word(i)) break;
            const std::size_t close = text.find('>', i);
            // A bracket that is never closed is kept as a plain character and the scan goes on
            // behind it.
            if (close == std::string::npos) {
                prefix += c;
                continue;
            }
            // The block is copied whole, so words and blanks inside it are not counted and the
            // name is still the second word. The index is then set on the closing bracket and the
            // loop steps past it.
            prefix.append(text, i, close - i + 1);
            i = close;
            continue;
        }
        if (IsSeparator(c)) {
            if (finish_word(i)) break;
            prefix += c;
            continue;
        }
        word += c;
    }
    // A text that ends within the name is left as it is.
    if (stop == std::string::npos) return {text, ""};
    // The first colon parts the bank from the name. What stands before it is dropped, whether or
    // not a target takes its place.
    const std::size_t colon = name.find(':');
    const bool had_bank = colon != std::string::npos;
    std::string new_name = had_bank ? name.substr(colon + 1) : name;
    if (!target_bank.empty()) new_name = target_bank + ":" + new_name;
    procedure_header header{text, new_name};
    // With neither a target nor a bank in the text there is nothing to rewrite, and the text stays
    // exactly as typed.
    if (!target_bank.empty() || had_bank) header.text = prefix + new_name + text.substr(stop);
    return header;
}

std::size_t LinePosition(std::string_view text, int k) {
    if (k <= 0) return 0;
    int seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && ++seen == k) return i;
    }
    return 0;
}

// Keeps a stack of the words that must close the open blocks. PROCEDURE, IF, X, END, END empties
// it at the last command and is whole, while PROCEDURE, IF, X, END leaves one END open and is not.
bool ProcedureTextIsWhole(const std::string& text) {
    const std::vector<std::string> words = CommandWords(text);
    if (words.empty() || words.front() != "PROCEDURE") return false;
    std::vector<std::string> open;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "PROCEDURE" || w == "IF" || w == "FOR" || w == "WHILE" || w == "ERROR") {
            open.push_back("END");
        } else if (w == "REPEAT") {
            open.push_back("UNTIL");
        } else if ((w == "END" || w == "UNTIL") && !open.empty() && open.back() == w) {
            // A closing word counts only if it matches the innermost open block, so an END inside
            // an open REPEAT closes nothing.
            open.pop_back();
            // The procedure is closed here, so any further command means that the text does not
            // end where the procedure does.
            if (open.empty()) return i + 1 == words.size();
        }
    }
    return false;
}

// ---- the editor

ProcedureEditor::ProcedureEditor(dialogs::DialogEnvironment& env)
    : env_(env), scratch_name_("proc" + std::to_string(::getpid()) + ".tmp") {}

ui::Form& ProcedureEditor::form() const {
    return ui::App().LoadForm(ProcEditFormName);
}

int ProcedureEditor::Box(const std::string& text, std::uint32_t style) const {
    return platform::ShowMessageBox(text, ProcEditCaption, style);
}

// The login kind decides whether the engine is taken to read the same files as the editor. If so,
// Save and Retrieve hand it the local path and leave out the file transfers.
bool ProcedureEditor::LocalEngine() const {
    return env_.session.windows_login;
}

// An empty result means there is no temporary folder, and callers must stop on it. The folder and
// the name are joined as they are, so the folder has to end with its separator. The name carries
// the process id, which keeps two running editors apart.
std::string ProcedureEditor::LocalScratchPath() const {
    const std::string folder = TempDirectory();
    return folder.empty() ? std::string() : folder + scratch_name_;
}

std::string ProcedureEditor::EngineScratchPath() const {
    return env_.session.folder + "/" + scratch_name_;
}

// Any failure an action did not foresee ends it with its own text and the normal pointer.
void ProcedureEditor::Catch(const std::function<void()>& action) {
    // The actions return early in many places with the hourglass still set, so the pointer is put
    // back after a normal end as well. On a failure it is put back before the box, so that the
    // user does not answer under an hourglass.
    try {
        action();
    } catch (const std::exception& failure) {
        ui::App().SetMousePointer(ui::PointerDefault);
        Box(failure.what(), platform::BoxOk | platform::BoxIconWarning);
    }
    ui::App().SetMousePointer(ui::PointerDefault);
}

// The handlers keep references to controls of this form and a pointer to the editor, so both must
// outlive them. RegisterProcedureEditor sees to the editor by holding it in the design function.
void ProcedureEditor::Design(ui::Form& form) {
    form.caption = ProcEditCaption;
    form.Resize(9000, 7200);
    auto& name_frame = Place<ui::Frame>(form, ControlKind::Frame, "fraName", 120, 60, 4300, 1000,
                                        "&Procedure Name");
    auto& name = Place<ui::TextBox>(form, ControlKind::TextBox, "txtProcedureName", 120, 300, 1900,
                                    330, "", &name_frame);
    auto& index = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnIndex", 2100, 270,
                                           1000, 375, "&Index...", &name_frame);
    auto& retrieve = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnRetrieve", 3180,
                                              270, 1000, 375, "&Retrieve", &name_frame);
    auto& bank_frame = Place<ui::Frame>(form, ControlKind::Frame, "fraTargetBank", 4560, 60, 2900,
                                        1000, "&Target Bank");
    auto& banks = Place<ui::ComboBox>(form, ControlKind::ComboBox, "cmbTargetBank", 120, 270, 2600,
                                      330, "", &bank_frame);
    banks.style = 2;
    Place<ui::Label>(form, ControlKind::Label, "lblPrimaryBank", 120, 660, 2600, 255, "",
                     &bank_frame);
    struct button_type {
        const char* name;
        const char* caption;
        int top;
    };
    const button_type buttons[] = {{"btnSave", "&Save", 120},
                                   {"btnClose", "&Close", 540},
                                   {"btnClear", "C&lear", 1200},
                                   {"btnGoto", "&Goto...", 1620}};
    for (const button_type& b : buttons)
        Place<ui::CommandButton>(form, ControlKind::CommandButton, b.name, 7700, b.top, 1095, 375,
                                 b.caption);
    auto& text =
        Place<ui::TextBox>(form, ControlKind::TextBox, "txtProcedure", 120, 1200, 7400, 5500);
    text.multi_line = true;
    text.takes_tab = true;
    text.max_length = static_cast<int>(ProcedureTypedLimit);

    // Setting the name from code can enable the button too, which is why Retrieve disables it
    // after it has set the name.
    name.events.Change = [&name, &retrieve] { retrieve.SetEnabled(!Trim(name.text()).empty()); };
    text.events.Change = [this] { TextChanged(); };
    text.events.KeyUp = [this](int& key, int shift) { KeyReleased(key, shift); };
    index.events.Click = [this] { Catch([this] { PickName(); }); };
    retrieve.events.Click = [this] { Catch([this] { Retrieve(); }); };
    form.Get("btnSave").events.Click = [this] { Catch([this] { Save(); }); };
    form.Get("btnClear").events.Click = [this] { Catch([this] { Clear(); }); };
    form.Get("btnGoto").events.Click = [this] { Catch([this] { GoTo(); }); };
    form.Get("btnClose").events.Click = [&form] { ui::App().Unload(form); };

    form.events.Load = [this, &form, &name, &text, &retrieve] {
        env_.InitAppearance(form);
        name.SetText("");
        text.SetText("");
        // The flags are reset after the texts, because setting the procedure text runs
        // TextChanged, which marks it as modified.
        modified_ = false;
        retrieved_cut_ = false;
        retrieve.SetEnabled(false);
        form.Get("btnGoto").SetEnabled(false);
        form.help_context_id = HelpContext;
    };
    form.events.Resize = [this] { Catch([this] { FillTargetBanks(); }); };
    // Closing in any way asks as Close does.
    form.events.QueryUnload = [this, &name](bool& /*cancel*/, int /*mode*/) {
        if (!modified_) return;
        const int answer = Box("Save procedure " + UpperCase(Trim(name.text())) + "?",
                               platform::BoxYesNo | platform::BoxIconQuestion);
        if (answer == platform::AnswerYes) {
            Catch([this] { Save(); });
        } else {
            modified_ = false;
        }
    };
    // The Go To dialog can stay loaded between uses, so it is unloaded together with the editor.
    // It is not found if it was never opened.
    form.events.Unload = [](bool& /*cancel*/) {
        if (ui::Form* go_to = ui::App().FindForm(GoToFormName)) ui::App().Unload(*go_to);
    };
}

void ProcedureEditor::FillTargetBanks() {
    ui::App().SetMousePointer(ui::PointerHourglass);
    ui::Form& f = form();
    std::int16_t count = 0, first_is_user = 0, status = 0;
    const std::string names = ServerEnumItem(session(), 1, count, first_is_user, status);
    std::vector<std::string> banks;
    // When the bank list cannot be had, WORK alone is offered, so the box is not left empty.
    if (status != 0) {
        banks.emplace_back("WORK");
        Box("Could not retrieve private bank list.", platform::BoxOk | platform::BoxIconError);
    } else {
        // The names come as one text parted by commas, and the fields are counted from 1.
        for (int i = 1; i <= count; ++i)
            banks.push_back(Trim(NthField(i, names, ',')));
    }
    auto& list = f.Get<ui::ComboBox>("cmbTargetBank");
    list.Clear();
    for (const std::string& bank : banks)
        list.AddItem(bank);
    // The first bank listed is the primary one, and it is also the default choice.
    // PrepareProcedureText relies on this order when it reads index 0 as no explicit target.
    if (!banks.empty()) {
        f.Get("lblPrimaryBank").caption = "Primary bank is " + banks.front();
        list.SetListIndex(0);
    }
    ui::App().SetMousePointer(ui::PointerDefault);
}

// Runs for changes made by code as well as by typing. Code that sets the text must therefore put
// modified_ right afterwards.
void ProcedureEditor::TextChanged() {
    modified_ = true;
    ui::Form& f = form();
    const std::string trimmed = Trim(f.Get<ui::TextBox>("txtProcedure").text());
    f.Get("btnGoto").SetEnabled(!trimmed.empty());
    if (trimmed.size() > ProcedureWarnAbove)
        Box("PROCEDURE is too large.  Reduce size prior to saving",
            platform::BoxOk | platform::BoxIconWarning);
}

// Answering No clears the flag, so the change counts as given up and the same question does not
// come again later in the same action. The pointer is reset first because Retrieve has already set
// the hourglass.
void ProcedureEditor::AskToSave() {
    if (!modified_) return;
    ui::App().SetMousePointer(ui::PointerDefault);
    if (Box("Save the current procedure?", platform::BoxYesNo | platform::BoxIconQuestion) ==
        platform::AnswerYes) {
        Save();
    } else {
        modified_ = false;
    }
}

std::string ProcedureEditor::PrepareProcedureText() {
    ui::Form& f = form();
    auto& text = f.Get<ui::TextBox>("txtProcedure");
    const auto& banks = f.Get<ui::ComboBox>("cmbTargetBank");
    const int chosen = banks.list_index();
    // Index 0 is the primary bank and a negative index means no choice. Both give an empty target,
    // so the name is written without a bank.
    const std::string target = chosen <= 0 ? std::string() : Trim(banks.List(chosen));
    const procedure_header header = SetProcedureBank(Trim(text.text()), target);
    // The editor's own rewrite is no change of the user's.
    const bool was_modified = modified_;
    text.SetText(header.text);
    modified_ = was_modified;
    // The name is empty when none was found in the text, and then the name box keeps what it
    // holds.
    if (!header.name.empty()) f.Get<ui::TextBox>("txtProcedureName").SetText(header.name);
    return header.text;
}

void ProcedureEditor::Save() {
    ui::App().SetMousePointer(ui::PointerHourglass);
    ui::Form& f = form();
    if (retrieved_cut_) {
        // A body cut at an early END must never replace the whole one in the bank.
        Box("The procedure text was retrieved incomplete and is not saved.",
            platform::BoxOk | platform::BoxIconWarning);
        return;
    }
    // This call may rewrite both the text box and the name box, so what is saved is also what the
    // user sees afterwards.
    const std::string text = PrepareProcedureText();
    if (text.empty()) {
        Box("No procedure text to save.", platform::BoxOk | platform::BoxIconError);
        f.SetFocus(f.Get("txtProcedure"));
        return;
    }
    const std::string local = LocalScratchPath();
    if (local.empty()) {
        Box("Could not locate the TEMP directory.", platform::BoxOk | platform::BoxIconWarning);
        return;
    }
    {
        std::ofstream out(local, std::ios::binary | std::ios::trunc);
        // The box keeps its lines with carriage returns and the file gets plain line feeds. The
        // one added at the end closes the last line.
        out << ReplaceAll(text, "\r\n", "\n") << "\n";
        if (!out) throw std::runtime_error("Could not write " + local);
    }
    bool failed = false;
    std::string engine_file = local;
    // An engine elsewhere cannot open the local file, so the text is first sent to its session
    // folder and the command below names that copy.
    if (!LocalEngine()) {
        engine_file = EngineScratchPath();
        env_.ports.run("FILETOSERVER SOURCE=" + local + " TARGET=" + engine_file + " FORMAT=TEXT;",
                       QuietFlags, failed);
        if (failed) {
            std::filesystem::remove(local);
            Box("Could not transfer temporary file.", platform::BoxOk | platform::BoxIconWarning);
            // The text did not reach the bank, so it is marked as modified even if it was not
            // before, and closing the editor will ask about it.
            modified_ = true;
            return;
        }
    }
    // The engine runs the file as commands, so the PROCEDURE command in it does the storing.
    env_.ports.run("OBEY <ECHO=NO> " + QuotePathIfNeeded(engine_file) + ";", QuietFlags, failed);
    std::error_code ignored;
    // Both scratch files are removed before the result is looked at, so a failed save leaves none
    // behind. With the error code passed, a file that cannot be removed does not throw and hide
    // that result.
    std::filesystem::remove(local, ignored);
    if (!LocalEngine()) DeleteServerFile(session(), engine_file);
    if (failed) {
        Box("Procedure save failed.", platform::BoxOk | platform::BoxIconWarning);
        modified_ = true;
        return;
    }
    ui::App().SetMousePointer(ui::PointerDefault);
    Box("Procedure saved to bank.", platform::BoxOk | platform::BoxIconInformation);
    modified_ = false;
}

void ProcedureEditor::Retrieve() {
    ui::App().SetMousePointer(ui::PointerHourglass);
    ui::Form& f = form();
    auto& name_box = f.Get<ui::TextBox>("txtProcedureName");
    // The name is read before AskToSave, because saving the old text can put that procedure's name
    // into the box and the one asked for would be lost.
    const std::string name = UpperCase(Trim(name_box.text()));
    AskToSave();
    if (name.empty()) {
        Box("Enter a Procedure Name.", platform::BoxOk | platform::BoxIconError);
        f.SetFocus(name_box);
        return;
    }
    const std::string local = LocalScratchPath();
    if (local.empty()) {
        Box(LocalEngine() ? "Could not locate the TEMP directory."
                          : "Could not find temporary directory for PROCEDURE file.",
            platform::BoxOk | platform::BoxIconError);
        return;
    }
    std::error_code ignored;
    // A file left from an earlier run must not be read as the new dump. If the command writes
    // nothing, the text stays empty and is reported as not found.
    std::filesystem::remove(local, ignored);
    // A remote engine gets the bare name, and the transfer below then looks for the file in the
    // session folder.
    const std::string dump_file = LocalEngine() ? QuotePathIfNeeded(local) : scratch_name_;
    bool failed = false;
    env_.ports.run("DUMP <MUTE> PROCEDURE " + name + " " + dump_file + ";", QuietFlags, failed);
    if (failed) {
        Box("Procedure dump failed.", platform::BoxOk | platform::BoxIconWarning);
        name_box.SetText(name);
        return;
    }
    if (!LocalEngine()) {
        env_.ports.run(
            "FILEFROMSERVER SOURCE=" + EngineScratchPath() + " TARGET=" + local + " FORMAT=TEXT;",
            QuietFlags, failed);
        // The engine's copy is deleted before the result is tested, so it goes after a failed
        // transfer too.
        DeleteServerFile(session(), scratch_name_);
        if (failed) {
            Box("File transfer failed.", platform::BoxOk | platform::BoxIconWarning);
            return;
        }
    }
    std::string text;
    {
        std::ifstream in(local, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            // A carriage return is taken off before the full line end is put on, so a file with
            // either kind of line end gives the same text and none is doubled.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            text += line + "\r\n";
        }
    }
    std::filesystem::remove(local, ignored);
    auto& retrieve = f.Get("btnRetrieve");
    const std::string trimmed = TrimLines(text);
    // The size is measured without the surrounding blanks, and a text of exactly the limit is
    // refused. The editor's present text is left as it was.
    if (trimmed.size() >= ProcedureRefusedFrom || trimmed.empty()) {
        Box(trimmed.empty() ? "Could not find procedure " + name + " in any open bank."
                            : "PROCEDURE " + name + " is too large.",
            platform::BoxOk | platform::BoxIconWarning);
        name_box.SetText(name);
        retrieve.SetEnabled(false);
        f.SetFocus(name_box);
        return;
    }
    auto& text_box = f.Get<ui::TextBox>("txtProcedure");
    text_box.SetText(text);
    f.SetFocus(text_box);
    retrieve.SetEnabled(false);
    // Comes after SetText, which has just marked the text as modified through TextChanged.
    modified_ = false;
    // An incomplete text is still shown, but this flag makes Save refuse it until another retrieve
    // brings a whole one, the editor is cleared or the form is loaded anew.
    retrieved_cut_ = !ProcedureTextIsWhole(trimmed);
}

void ProcedureEditor::PickName() {
    AskToSave();
    env_.selector.kind = ProcedureKind;
    env_.selector.bank_scope = 0;
    env_.selector.flags = SelectorSingleWithBankAndVersion;
    // Without a picker installed the result is empty, the same as when nothing is picked, and the
    // editor stays as it is.
    const std::string picked = env_.pick ? env_.pick(env_.selector) : std::string();
    if (picked.empty()) return;
    ui::Form& f = form();
    f.Get<ui::TextBox>("txtProcedureName").SetText(picked);
    f.Get("btnRetrieve").SetEnabled(true);
    // After a No or a successful save the modified flag is clear, so the question inside Retrieve
    // is not asked a second time.
    Retrieve();
}

void ProcedureEditor::Clear() {
    AskToSave();
    ui::Form& f = form();
    f.Get<ui::TextBox>("txtProcedureName").SetText("");
    f.Get<ui::TextBox>("txtProcedure").SetText("");
    f.SetFocus(f.Get("txtProcedureName"));
    modified_ = false;
    // Without this, a new text typed after an incomplete retrieve would still be refused by Save.
    retrieved_cut_ = false;
}

void ProcedureEditor::GoTo() {
    ui::Form& go_to = ui::App().LoadForm(GoToFormName);
    go_to.Show(true);
    ui::Form& f = form();
    auto& text = f.Get<ui::TextBox>("txtProcedure");
    // The search works on this copy, and SearchAgain goes on in it. It is taken before the answer
    // is looked at, so leaving the dialog without OK renews it too.
    snapshot_ = Trim(text.text());
    const int lines = static_cast<int>(std::count(snapshot_.begin(), snapshot_.end(), '\n'));
    // The dialog is looked up again because it may have been unloaded while it was open, and the
    // reference from before would then be invalid.
    ui::Form* still = ui::App().FindForm(GoToFormName);
    if (still == nullptr || !still->loaded() || still->tag != "OK") return;
    auto& criteria = still->Get<ui::TextBox>("txtCriteria");
    if (still->Get<ui::OptionButton>("optLineNumber").value()) {
        // Text that is no number gives 0, which LinePosition answers with 0, so it ends in the
        // message below.
        int k = static_cast<int>(std::strtol(criteria.text().c_str(), nullptr, 10));
        // With 10 line feeds in the text, an entry of 25 becomes 10, and the dialog's box is
        // corrected to match.
        if (k > lines) {
            k = lines;
            criteria.SetText(std::to_string(k));
        }
        const std::size_t position = LinePosition(snapshot_, k);
        if (position == 0) {
            Box("Could not find line number.", platform::BoxOk | platform::BoxIconWarning);
            return;
        }
        f.SetFocus(text);
        text.SetSelStart(static_cast<int>(position));
        text.SetSelLength(0);
        return;
    }
    search_text_ = Trim(criteria.text());
    const std::size_t found = FindNoCase(snapshot_, search_text_, 0);
    if (found == std::string::npos) {
        ui::Beep();
        Box("Text not found.", platform::BoxOk | platform::BoxIconWarning);
        return;
    }
    f.SetFocus(text);
    text.SetSelStart(static_cast<int>(found));
    text.SetSelLength(static_cast<int>(search_text_.size()));
    // The start is counted from 1 and lies one past the beginning of the match: a hit at offset 4
    // gives 6, so SearchAgain looks from offset 5 and also finds a match that overlaps this one.
    search_start_ = static_cast<int>(found) + 2;
}

void ProcedureEditor::SearchAgain() {
    if (search_text_.empty()) {
        ui::Beep();
        Box("No search text specified.", platform::BoxOk | platform::BoxIconWarning);
        return;
    }
    if (snapshot_.empty()) {
        ui::Beep();
        return;
    }
    auto& text = form().Get<ui::TextBox>("txtProcedure");
    // Turns the 1-based start into an offset. The lower bound keeps a start of 0 from becoming a
    // huge unsigned number.
    const std::size_t from = static_cast<std::size_t>(std::max(search_start_, 1) - 1);
    // The search goes on only while the selection begins before the start position. After a hit at
    // offset 4 the selection is at 4 and the start at 6, so it does; with the caret moved to 10 it
    // reports not found.
    const std::size_t found = text.sel_start() < search_start_
                                  ? FindNoCase(snapshot_, search_text_, from)
                                  : std::string::npos;
    if (found == std::string::npos) {
        ui::Beep();
        Box("Search text not found.", platform::BoxOk | platform::BoxIconWarning);
        return;
    }
    text.SetSelStart(static_cast<int>(found));
    text.SetSelLength(static_cast<int>(search_text_.size()));
    search_start_ = static_cast<int>(found) + 2;
}

// Ctrl+Home makes the next F3 search from the top, and Ctrl+End puts the start at the end of the
// copy searched. This runs when the key is released, after the box has moved its caret.
void ProcedureEditor::KeyReleased(int key, int shift) {
    const bool control = (shift & ui::CtrlKey) != 0;
    if (control && key == ui::KeyHome) {
        search_start_ = 1;
    } else if (control && key == ui::KeyEnd) {
        search_start_ = static_cast<int>(snapshot_.size());
    } else if (key == KeyF3) {
        Catch([this] { SearchAgain(); });
    }
}

std::shared_ptr<ProcedureEditor> RegisterProcedureEditor(dialogs::DialogEnvironment& env) {
    // GoTo loads its dialog by name, so that form has to be registered along with the editor.
    RegisterGoToDialog(env);
    auto editor = std::make_shared<ProcedureEditor>(env);
    // The design function holds a shared pointer, so the editor lives as long as the registration
    // even if the caller drops the one returned. The form's handlers depend on that.
    ui::App().RegisterForm(ProcEditFormName, [editor](ui::Form& form) { editor->Design(form); });
    return editor;
}

}  // namespace quorin::frontend::editors
