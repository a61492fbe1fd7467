// frmHtmIndex, laid out in twips: the outline's text, the options and their file block, and
// the build.
#include "invoke/htm_index_dialog.h"

#include <charconv>
#include <exception>

#include "frontend/session/profile_store.h"
#include "invoke/client_command_words.h"
#include "invoke/index_lists.h"
#include "invoke/shared_routines.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::invoke {

namespace {

// Edits an indented text outline together with the options for turning it into HTML pages, keeps
// both in one text file and starts the build. Reading sorts lines into options and outline and
// marks badly indented entries; writing strips the marks, fills blank lines and appends the option
// block. The dialog keeps the options only in its controls, with SetOptions and Options carrying
// them in and out. Closing hides the form, which ends the modal Show, and only then is it
// unloaded. A build starts only after a successful save.
std::string Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return "";
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The text of a line before its comment, trimmed.
std::string EntryText(std::string_view line) {
    // "  Home ! start page" gives "Home", and a line holding only a comment gives an empty text.
    // Without a "!" find returns npos and substr keeps the whole line.
    return Trim(line.substr(0, line.find('!')));
}

bool ReadBool(std::string_view text) {
    // Exact match with the word OptionBlock writes; "true", "1" or an empty value count as false.
    return text == "True";
}

constexpr const char* kOptionPrefix = "!HTML ";

}  // namespace

// The whole trimmed text must be a number within the two bounds, otherwise the fallback is
// returned: with bounds 0 and 2, " 2 " gives 2, while "2x", "3" and an empty text give the
// fallback.
int GetInt(std::string_view text, int fallback, int lowest, int highest) {
    const std::string trimmed = Trim(text);
    int value = 0;
    const auto [end, error] =
        std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size())
        return fallback;
    return value < lowest || value > highest ? fallback : value;
}

QuorinHtmIndex NewIndexOptions(const std::string& work_folder) {
    QuorinHtmIndex options;
    options.option_directory = work_folder;
    return options;
}

// Sets the one field named by the line's key. An unknown key changes nothing, and a value that
// cannot be read sets a default instead of keeping what the field held. The keys must stay the
// same as those in OptionBlock, or saved options are lost on the next read.
void ApplyOptionLine(std::string_view line, QuorinHtmIndex& o) {
    // Drops the prefix and splits at "=", so "!HTML OptionStyle=2" gives the key "OptionStyle" and
    // the value "2". The min keeps substr from throwing when the line is shorter than the prefix.
    const QuorinItemList parts(
        line.substr(std::min(line.size(), std::string_view(kOptionPrefix).size())), '=');
    const std::string key = parts.Item(1);
    const std::string value = parts.Item(2);
    // Reads into 64 bits because a colour is unsigned: values above 2147483647 would not fit the
    // int that GetInt uses. Anything but a complete number gives the fallback.
    const auto whole = [&value](std::int64_t fallback) {
        std::int64_t number = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), number);
        return value.empty() || error != std::errc() || end != value.data() + value.size()
                   ? fallback
                   : number;
    };
    if (key == "OptionFiles")
        o.option_files = GetInt(value, 0, 0, 1) == 1;
    else if (key == "OptionStyle")
        o.option_style = static_cast<std::int16_t>(GetInt(value, 0, 0, 2));
    else if (key == "OptionAbout")
        o.option_about = value;
    else if (key == "OptionBackground")
        o.option_background = value;
    else if (key == "OptionDirectory")
        o.option_directory = value;
    else if (key == "OptionHome")
        o.option_home = value;
    else if (key == "OptionIndex")
        o.option_index = value;
    else if (key == "OptionTitle")
        o.option_title = value;
    else if (key == "FontName")
        o.font_name = value;
    else if (key == "FontSize")
        o.font_size = static_cast<std::int32_t>(whole(10));
    else if (key == "FontBold")
        o.font_bold = ReadBool(value);
    else if (key == "FontItalic")
        o.font_italic = ReadBool(value);
    else if (key == "FontStrikethru")
        o.font_strikethru = ReadBool(value);
    else if (key == "FontUnderline")
        o.font_underline = ReadBool(value);
    else if (key == "ForeColor")
        o.fore_color = static_cast<std::uint32_t>(whole(kColorBlack));
    else if (key == "BackColor")
        o.back_color = static_cast<std::uint32_t>(whole(kColorWhite));
    else if (key == "ButtonAbout")
        o.button_about = value;
    else if (key == "ButtonBack")
        o.button_back = value;
    else if (key == "ButtonHome")
        o.button_home = value;
    else if (key == "ButtonIndex")
        o.button_index = value;
}

// Writes each option as the prefix, the key, "=" and the value, between two marker lines.
// ApplyOptionLine reads the same keys back, so a new option has to be added in both places.
std::vector<std::string> OptionBlock(const QuorinHtmIndex& o) {
    const auto flag = [](bool on) { return on ? "True" : "False"; };
    const std::string p = kOptionPrefix;
    return {kOptionMarker,
            p + "OptionFiles=" + (o.option_files ? "1" : "0"),
            p + "OptionStyle=" + std::to_string(o.option_style),
            p + "OptionAbout=" + Trim(o.option_about),
            p + "OptionBackground=" + Trim(o.option_background),
            p + "OptionDirectory=" + Trim(o.option_directory),
            p + "OptionHome=" + Trim(o.option_home),
            p + "OptionIndex=" + Trim(o.option_index),
            p + "OptionTitle=" + Trim(o.option_title),
            p + "FontName=" + o.font_name,
            p + "FontSize=" + std::to_string(o.font_size),
            p + "FontBold=" + flag(o.font_bold),
            p + "FontItalic=" + flag(o.font_italic),
            p + "FontStrikethru=" + flag(o.font_strikethru),
            p + "FontUnderline=" + flag(o.font_underline),
            p + "ForeColor=" + std::to_string(o.fore_color),
            p + "BackColor=" + std::to_string(o.back_color),
            p + "ButtonAbout=" + Trim(o.button_about),
            p + "ButtonBack=" + Trim(o.button_back),
            p + "ButtonHome=" + Trim(o.button_home),
            p + "ButtonIndex=" + Trim(o.button_index),
            kOptionMarker};
}

// Keeps the indents of the entries enclosing the current line, outermost first and strictly
// increasing. Indents 0, 4, 8, 4 are fine: the last one cuts the list back to {0, 4}. Indents 0,
// 4, 2 are an error, since 2 lies between two known levels. Lines must be passed in file order, as
// each result depends on the ones before.
std::string AlignmentCheck::Check(const std::string& line) {
    // Blank and comment lines pass unchanged and leave the levels alone, so they may have any
    // indent.
    if (EntryText(line).empty()) return line;
    const int indent = LineIndent(line);
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        if (levels_[i] == indent) {
            levels_.resize(i + 1);
            // A lone ";" is what IndexFileLines puts in place of a blank line, so it turns back
            // into a blank one here.
            return Trim(line) == ";" ? std::string() : line;
        }
        if (levels_[i] > indent) {
            errors_ = true;
            // The deeper level found stays in the list and the faulty indent is not added, so
            // later lines are still measured against the levels already accepted.
            levels_.resize(i + 1);
            return line + kAlignmentMark;
        }
    }
    // Deeper than every known level, so this opens a new one. Once the list is full, the line
    // still passes but its indent is not recorded.
    if (levels_.size() < kMostIndentLevels) levels_.push_back(indent);
    return Trim(line) == ";" ? std::string() : line;
}

// Turns the edited text into the lines of the file: splits at CR LF, drops alignment marks and
// trailing blank or comment lines, gives inner blank lines a placeholder, then adds an empty line
// and the option block.
std::vector<std::string> IndexFileLines(const std::string& text, const QuorinHtmIndex& options) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find("\r\n", start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        // The mark is only for display: Check added it at the end of the line, so everything from
        // it onwards is cut before saving.
        const std::size_t mark = line.find(kAlignmentMark);
        if (mark != std::string::npos) line.erase(mark);
        lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    // Nothing after the last entry; blank lines inside the outline keep its nesting.
    std::size_t last = lines.size();
    // Comment lines count as empty here too, so comments after the last entry are not saved.
    while (last > 0 && EntryText(lines[last - 1]).empty())
        --last;
    lines.resize(last);
    // Goes from the bottom up so that a run of blank lines takes its indent from the entry below
    // it: the lowest is filled first, and the one above then copies it.
    for (std::size_t i = last; i-- > 0;) {
        if (LineIndent(lines[i]) >= 0) continue;
        std::size_t below = i + 1;
        while (below < lines.size() && LineIndent(lines[below]) < 0)
            ++below;
        // The index stays in range because the trimming above left an entry as the last line, so
        // there is always a line below to stop at.
        const std::string& next = lines[below];
        // Between "A" and "  B" a blank line becomes "  ;", at the level of B. Above a line that
        // holds only a comment, the indent is 0.
        const int indent = EntryText(next).empty() ? 0 : LineIndent(next);
        lines[i] = std::string(static_cast<std::size_t>(indent), ' ') + ";";
    }
    lines.emplace_back();
    for (std::string& option : OptionBlock(options))
        lines.push_back(std::move(option));
    return lines;
}

// Fills text, options and alignment_errors from the file. Options start from the defaults, so keys
// missing from the file do not keep earlier values. On false, text is empty, options hold the
// defaults and alignment_errors is untouched.
bool ReadIndexFile(const std::string& name, const std::string& work_folder, std::string& text,
                   QuorinHtmIndex& options, bool& alignment_errors) {
    options = NewIndexOptions(work_folder);
    text.clear();
    QuorinTextFile file;
    file.SetMax(kMostTextLines);
    file.file_name = name;
    if (!file.LoadFile()) return false;
    AlignmentCheck check;
    for (std::int32_t i = 1; i <= file.Count(); ++i) {
        const std::string line = file.TextLine(i);
        // Option lines are recognised by their prefix wherever they stand in the file and never
        // reach the outline text or the alignment check.
        if (line.rfind(kOptionPrefix, 0) == 0)
            ApplyOptionLine(line, options);
        else
            text += check.Check(line) + "\r\n";
    }
    alignment_errors = check.errors();
    return true;
}

IndexSave WriteIndexFile(const std::string& name, const std::string& text,
                         const QuorinHtmIndex& options) {
    const std::vector<std::string> lines = IndexFileLines(text, options);
    // The limit covers the whole file, not just the outline: an empty line and the 22 lines of the
    // option block are added, so an outline of 100 lines needs 123. The check comes before
    // writing, so an existing file is left alone when there are too many.
    if (lines.size() > static_cast<std::size_t>(kMostTextLines)) return IndexSave::TooManyLines;
    return WriteTextLines(name, lines) ? IndexSave::Saved : IndexSave::Failed;
}

namespace {

// Adds a control to the form and sets its position and size in twips; with a null frame it belongs
// directly to the form. The returned reference lets the caller attach events or set further
// properties.
template <typename T>
T& Place(ui::Form& form, ui::ControlKind kind, const char* name, ui::Control* frame, int left,
         int top, int width, int height, const char* caption = "") {
    auto& control = form.Add<T>(kind, name, -1, frame);
    control.left = left, control.top = top, control.width = width, control.height = height;
    control.caption = caption;
    return control;
}

constexpr const char* kTextFilter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
// In the order of the tab captions set in Build; ShowTab uses the tab's position as the index
// here.
constexpr std::array<const char*, 4> kTabFrames = {"fraFile", "fraOptions", "fraFont",
                                                   "fraButtons"};

// Owns the state behind one showing of the form. The event handlers capture this object, so the
// form must be unloaded before the object goes away: Show does so after the modal loop, and
// ShowHtmIndexDialog does it after an exception.
class HtmIndexDialog {
  public:
    HtmIndexDialog() : work_folder_(frontend::ProfileWorkDir()) { Build(); }

    void Show() {
        PlaceForm(*form_);
        // Returns once Close has hidden the form; the controls exist until the Unload that
        // follows.
        form_->Show(true);
        ui::App().Unload(*form_);
    }

  private:
    ui::TextBox& Box(const char* name) { return form_->Get<ui::TextBox>(name); }
    ui::CheckBox& Check(const char* name) { return form_->Get<ui::CheckBox>(name); }
    ui::ComboBox& Style() { return form_->Get<ui::ComboBox>("cboStyle"); }
    ui::Label& Sample() { return form_->Get<ui::Label>("lblSample"); }

    void Build() {
        ui::Application& app = ui::App();
        // A form of this name left from an earlier showing would carry handlers bound to a dialog
        // that is gone, so it is unloaded before a new one is made.
        if (ui::Form* stale = app.FindForm(kHtmIndexForm)) app.Unload(*stale);
        ui::Form& form = app.NewForm(kHtmIndexForm);
        form_ = &form;
        form.caption = "Build HTML Index";
        form.border_style = 3;
        form.help_context_id = kHtmIndexHelp;
        form.Resize(8400, 5400);
        auto& tabs = Place<ui::TabStrip>(form, ui::ControlKind::TabStrip, "tabIndex", nullptr, 120,
                                         120, 6600, 4680);
        tabs.tabs = {"&File", "O&ptions", "Fon&t", "B&uttons"};
        const auto frame = [&](const char* name) -> ui::Frame& {
            return Place<ui::Frame>(form, ui::ControlKind::Frame, name, &tabs, 120, 420, 6360,
                                    4140);
        };
        auto& file = frame("fraFile");
        auto& text = Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtIndex", &file, 120, 240,
                                        6120, 3240);
        text.multi_line = true;
        text.takes_tab = true;
        // Only edits of the outline text set the flag that AskSaveChanges looks at.
        text.events.Change = [this] { changed_ = true; };
        Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdNew", &file, 120, 3600,
                                 1200, 375, "&New")
            .events.Click = [this] { NewIndex(); };
        Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdOpen", &file, 1440, 3600,
                                 1200, 375, "&Open...")
            .events.Click = [this] { Open(); };
        Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdSaveAs", &file, 2760,
                                 3600, 1200, 375, "&Save As...")
            .events.Click = [this] { SaveAs(); };

        auto& options = frame("fraOptions");
        int top = 300;
        // The label's name comes from the box's name without its first three letters: "txtTitle"
        // gives "lblTitle". The rows start at 300 and are 450 apart, so after six of them top is
        // 3000, where the style row goes.
        for (const auto& [name, caption] :
             std::initializer_list<std::pair<const char*, const char*>>{
                 {"txtTitle", "Title:"},
                 {"txtDirectory", "Target Directory:"},
                 {"txtHome", "Home URL:"},
                 {"txtBackground", "Background URL:"},
                 {"txtIndexPage", "Index:"},
                 {"txtAbout", "About:"}}) {
            Place<ui::Label>(form, ui::ControlKind::Label,
                             (std::string("lbl") + (name + 3)).c_str(), &options, 120, top + 30,
                             1700, 255, caption);
            Place<ui::TextBox>(form, ui::ControlKind::TextBox, name, &options, 1860, top, 4320,
                               315);
            top += 450;
        }
        Place<ui::Label>(form, ui::ControlKind::Label, "lblStyle", &options, 120, top + 30, 1700,
                         255, "Style:");
        auto& style = Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cboStyle", &options,
                                          1860, top, 2400, 315);
        style.style = 2;
        // The position in this list is the value stored as OptionStyle, so the order must not
        // change, and a further style also needs a higher bound in ApplyOptionLine.
        for (const char* item : {"Simple Index", "Drill Down", "Menu"})
            style.AddItem(item);
        Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkFiles", &options, 1860, top + 480,
                            2400, 255, "Check Files");

        auto& font = frame("fraFont");
        auto& sample = Place<ui::Label>(form, ui::ControlKind::Label, "lblSample", &font, 1200, 600,
                                        3960, 1800, "Sample");
        sample.alignment = 2;
        Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdFont", &font, 1200, 2760,
                                 1500, 375, "Font...")
            .events.Click = [this] { ChooseFont(); };
        Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdBackColor", &font, 3660,
                                 2760, 1500, 375, "Background...")
            .events.Click = [this] { ChooseBackColor(); };

        auto& buttons = frame("fraButtons");
        top = 300;
        for (const auto& [name, caption] :
             std::initializer_list<std::pair<const char*, const char*>>{
                 {"txtButtonAbout", "About:"},
                 {"txtButtonBack", "Back:"},
                 {"txtButtonHome", "Home:"},
                 {"txtButtonIndex", "Index:"}}) {
            Place<ui::Label>(form, ui::ControlKind::Label,
                             (std::string("lbl") + (name + 3)).c_str(), &buttons, 120, top + 30,
                             1200, 255, caption);
            Place<ui::TextBox>(form, ui::ControlKind::TextBox, name, &buttons, 1380, top, 2400,
                               315);
            top += 450;
        }

        tabs.events.Click = [this, &tabs] { ShowTab(tabs.tab()); };
        auto& build = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdBuild",
                                               nullptr, 6960, 240, 1200, 375, "&Build");
        build.events.Click = [this] { BuildPages(); };
        auto& close = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdClose",
                                               nullptr, 6960, 720, 1200, 375, "&Close");
        close.SetCancel(true);
        close.events.Click = [this] { Close(); };
        Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdHelp", nullptr, 6960,
                                 1200, 1200, 375, "&Help")
            .events.Click = [] { ui::ShowHelp(kHtmIndexHelp); };
        // Any unload that does not come from code is refused and turned into Close, so the user
        // gets the question about saving and the form is only hidden. The Unload in Show can then
        // run on a form that still exists.
        form.events.QueryUnload = [this](bool& refuse, int mode) {
            if (mode != ui::UnloadFromCode) {
                refuse = true;
                Close();
            }
        };
        // Has to come after all controls are made, because the options and the tab frames are
        // found by name.
        NewIndex();
        ShowTab(0);
    }

    void ShowTab(int tab) {
        // The frames lie on top of each other at the same place, so exactly the one for the chosen
        // tab is made visible.
        for (std::size_t i = 0; i < kTabFrames.size(); ++i)
            form_->Get(kTabFrames[i]).visible = static_cast<int>(i) == tab;
    }

    // The options as the controls hold them.
    QuorinHtmIndex Options() {
        QuorinHtmIndex o;
        o.option_files = Check("chkFiles").value() == 1;
        // A list with nothing selected has a negative index; it is taken as the first style.
        o.option_style = static_cast<std::int16_t>(std::max(0, Style().list_index()));
        o.option_about = Trim(Box("txtAbout").text());
        o.option_background = Trim(Box("txtBackground").text());
        o.option_directory = Trim(Box("txtDirectory").text());
        o.option_home = Trim(Box("txtHome").text());
        o.option_index = Trim(Box("txtIndexPage").text());
        o.option_title = Trim(Box("txtTitle").text());
        const ui::Font& font = Sample().font;
        o.font_name = font.name;
        // Adding a half before the cast rounds to the nearest whole size: 9.75 becomes 10, where
        // the cast alone would give 9.
        o.font_size = static_cast<std::int32_t>(font.size + 0.5);
        o.font_bold = font.bold;
        o.font_italic = font.italic;
        o.font_strikethru = font.strikethrough;
        o.font_underline = font.underline;
        o.fore_color = Sample().fore_color;
        o.back_color = Sample().back_color;
        o.button_about = Trim(Box("txtButtonAbout").text());
        o.button_back = Trim(Box("txtButtonBack").text());
        o.button_home = Trim(Box("txtButtonHome").text());
        o.button_index = Trim(Box("txtButtonIndex").text());
        return o;
    }

    // The counterpart of Options: a field added to one has to be added to the other, or it is lost
    // between loading and saving. The font and both colours are kept in the sample label, which
    // also shows them.
    void SetOptions(const QuorinHtmIndex& o) {
        Check("chkFiles").SetValue(o.option_files ? 1 : 0);
        Style().SetListIndex(o.option_style);
        Box("txtAbout").SetText(o.option_about);
        Box("txtBackground").SetText(o.option_background);
        Box("txtDirectory").SetText(o.option_directory);
        Box("txtHome").SetText(o.option_home);
        Box("txtIndexPage").SetText(o.option_index);
        Box("txtTitle").SetText(o.option_title);
        ui::Label& sample = Sample();
        sample.font.name = o.font_name;
        sample.font.size = o.font_size;
        sample.font.bold = o.font_bold;
        sample.font.italic = o.font_italic;
        sample.font.strikethrough = o.font_strikethru;
        sample.font.underline = o.font_underline;
        sample.fore_color = o.fore_color;
        sample.back_color = o.back_color;
        Box("txtButtonAbout").SetText(o.button_about);
        Box("txtButtonBack").SetText(o.button_back);
        Box("txtButtonHome").SetText(o.button_home);
        Box("txtButtonIndex").SetText(o.button_index);
    }

    void SetText(const std::string& text) {
        Box("txtIndex").SetText(text);
        // Setting the text can raise Change, which marks the outline as edited; clearing the flag
        // afterwards makes newly loaded text count as unchanged.
        changed_ = false;
    }

    void NewIndex() {
        SetOptions(NewIndexOptions(work_folder_));
        SetText("");
        // With no file name, the next build asks for one first.
        file_.clear();
    }

    std::string StartFolder() const { return file_.empty() ? work_folder_ : PathFolder(file_); }

    // The name the user picks in a file dialog; empty when cancelled.
    std::string AskFile(bool save) {
        // Used for opening and saving; only the title, the proposed name and the flags differ.
        // Saving proposes the current file's name and prompts before overwriting, while opening
        // requires an existing file.
        ui::CommonDialog dialog;
        dialog.cancel_error = true;
        dialog.dialog_title = save ? "Save Index File" : "Open Index File";
        dialog.filter = kTextFilter;
        dialog.filter_index = 1;
        dialog.default_ext = "txt";
        dialog.init_dir = StartFolder();
        dialog.file_name = save ? PathFileName(file_) : "";
        dialog.flags = save ? ui::FileOverwritePrompt | ui::FileHideReadOnly
                            : ui::FileHideReadOnly | ui::FileMustExist;
        // With cancel_error set, cancelling arrives as an exception; it is turned into the same
        // empty name as a cancelled dialog below.
        try {
            if (save)
                dialog.ShowSave();
            else
                dialog.ShowOpen();
        } catch (const ui::UiError&) {
            return "";
        }
        return dialog.cancelled() ? "" : Trim(dialog.file_name);
    }

    void AskSaveChanges() {
        // The question appears only when the outline was edited. A Yes goes through SaveAs, so the
        // user picks a name even when the file already has one.
        if (changed_ && platform::ShowMessageBox("Save the current file?", form_->caption,
                                                 platform::BoxYesNo | platform::BoxIconQuestion) ==
                            platform::AnswerYes)
            SaveAs();
        changed_ = false;
    }

    void Open() {
        AskSaveChanges();
        const std::string name = AskFile(false);
        if (name.empty()) return;
        std::string text;
        QuorinHtmIndex options;
        bool alignment_errors = false;
        // Reads into local variables, so a file that cannot be opened leaves the controls and the
        // current file name as they are.
        if (!ReadIndexFile(name, work_folder_, text, options, alignment_errors)) {
            ShowInfo("Cannot open " + name);
            return;
        }
        SetOptions(options);
        SetText(text);
        // Comes after SetText, so the marked lines are already in the text box when the message
        // appears.
        if (alignment_errors) ShowInfo("The index file contains alignment errors");
        file_ = name;
    }

    // Writes the outline and the options as the controls hold them. The file name and the changed
    // flag are updated only on success, so after a failure the dialog still refers to the earlier
    // file.
    bool Save(const std::string& name) {
        switch (WriteIndexFile(name, Box("txtIndex").text(), Options())) {
            case IndexSave::Saved:
                file_ = name;
                changed_ = false;
                return true;
            case IndexSave::TooManyLines:
                ShowInfo("Too many lines in " + name);
                return false;
            case IndexSave::Failed:
                ShowInfo("Cannot save " + name);
                return false;
        }
        return false;
    }

    void SaveAs() {
        const std::string name = AskFile(true);
        if (!name.empty()) Save(name);
    }

    // Starts from the sample's font and colour and writes them back only when the user accepts;
    // Options picks them up from there.
    void ChooseFont() {
        ui::CommonDialog dialog;
        dialog.flags = ui::FontScreenFonts | ui::FontEffects;
        dialog.font = Sample().font;
        dialog.color = Sample().fore_color;
        dialog.ShowFont();
        if (dialog.cancelled()) return;
        Sample().font = dialog.font;
        Sample().fore_color = dialog.color;
    }

    void ChooseBackColor() {
        ui::CommonDialog dialog;
        dialog.color = Sample().back_color;
        dialog.ShowColor();
        if (!dialog.cancelled()) Sample().back_color = dialog.color;
    }

    // Build is given the file's name and not the outline text, so the current state has to be on
    // disk first: a new index goes through SaveAs, a named one is saved again without asking.
    void BuildPages() {
        if (file_.empty()) {
            SaveAs();
            // Still empty when the user cancelled or the save failed; either way there is nothing
            // to build from.
            if (file_.empty()) return;
        } else if (!Save(file_)) {
            return;
        }
        QuorinHtmIndex index = Options();
        if (!index.Build(file_)) {
            // The dialog stays open after a failed build, so the outline or options can be
            // corrected and the build tried again.
            ShowInfo(index.error_text);
            return;
        }
        ShowInfo("Build completed for " + file_);
        // The save before the build cleared the changed flag, so closing here asks nothing.
        Close();
    }

    void Close() {
        AskSaveChanges();
        // Hides the form and does not unload it: this runs inside the form's own event handlers,
        // and Show unloads it once the modal loop has ended.
        form_->Hide();
    }

    // Made by the application object and given back through Unload; this class never deletes it.
    ui::Form* form_ = nullptr;
    std::string work_folder_;
    // The file last opened or saved; empty for a new index. It also decides the folder the file
    // dialogs start in.
    std::string file_;
    bool changed_ = false;
};

}  // namespace

bool ShowHtmIndexDialog() {
    try {
        HtmIndexDialog dialog;
        dialog.Show();
        return true;
    } catch (const std::exception&) {
        // By now the dialog object is destroyed, so a form left over from a failed Build or Show
        // has handlers pointing at nothing and must be removed.
        if (ui::Form* left = ui::App().FindForm(kHtmIndexForm)) ui::App().Unload(*left);
        return false;
    }
}

void RunHtmIndex(ClientCommand& command) {
    // The answer is set only when the dialog could not be shown; a build that failed inside it has
    // already been reported to the user there.
    if (!ShowHtmIndexDialog())
        command.answer = ResumeErrorText("Cannot create the HtmIndex object");
}

}  // namespace quorin::invoke
