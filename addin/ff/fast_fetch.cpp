/*
 * Drives a spreadsheet host from an add-in object: it sets up the toolbar, shortcut keys and cell
 * menu, and walks the worksheets for marker formulas whose arguments become options, parameters
 * and shown values. Calls arrive through the dispatch table in Members or through the host's
 * events, which ExcelEvents passes on. A command that walks sheets saves the position, calls
 * BeginPass, runs its marker passes, then calls EndPass and restores the position. The passes
 * share the options, the parameter and formula value tables and the status log. The host must be
 * connected first, and the QUORIN object must exist before the settings passes that talk to it.
 */
#include "addin/ff/fast_fetch.h"

#include "addin/ff/fast_fetch_object.h"
#include "addin/ff/profile_form.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <thread>

#include "lite/password_scrambler.h"
#include "platform/com/registry.h"
#include "platform/profile/private_folder.h"
#include "platform/ui/message_box.h"

// Handed to posix_spawnp so that a started program inherits this process's environment.
extern char** environ;

namespace addin {

namespace com = quorin::com;
using com::Args;
using com::CallResult;
using com::Dispatch;
using com::DispatchPtr;
using com::MemberTable;
using com::Param;
using com::Variant;
using com::VarType;

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr std::int32_t kErrorColour = 255;  // RGB(255, 0, 0)
constexpr std::int32_t kNormalColour = 0;   // black
constexpr std::int32_t kManualCalculation = -4135;
// The first face is also the one the Status button gets in kToolbar, so FinishStatus puts back the
// original look after a run without errors.
constexpr std::int32_t kStatusFaceOk = 59, kStatusFaceErrors = 276;
constexpr const char* kMethodsProgId = "FastFetchLibrary.FastFetchMethods";
constexpr const char* kDialogsProgId = "FastFetchLibrary.FastFetchDialogs";
constexpr const char* kLiteProgId = "ZoltLite.QuorinLite";

// Makes texts comparable without regard to case or blanks: "Bank : name" becomes "BANK:NAME". The
// cast to unsigned char is needed because toupper is undefined for negative char values.
std::string Squeeze(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Elements count from 1, as in GetArgument, and lose the blanks around them.
std::string Element(const std::string& list, int n) {
    return Trim(GetArgument(n, list));
}

// Gives the local time as text in the host's date form. The tm structure counts years from 1900
// and months from 0, hence the two corrections.
std::string NowText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    const double serial = com::SerialOfDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                            local.tm_hour, local.tm_min, local.tm_sec);
    return TextOf(Variant::Date(serial));
}

// Starts a program with an argument vector, without a shell; false when it cannot start.
bool StartProgram(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return false;
    // The pointers borrow the strings held by argv, which must therefore stay alive and unchanged
    // until the program has been started.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // The argument vector has to end with a null pointer; that is how its length is found.
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    // The viewer runs on its own; its end is collected so that it leaves no zombie.
    std::thread([pid] {
        // The thread has its own copy of the process id, as StartProgram returns long before the
        // viewer ends.
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return true;
}

// The marker members in their interface order; "=" name "(" is the text searched for.
constexpr const char* kMarkers[] = {
    "QuorinAssign", "QuorinBank",     "QuorinComment",    "QuorinData",      "QuorinDates",
    "QuorinExport", "QuorinFindDate", "QuorinFindDetail", "QuorinFrequency", "QuorinLink",
    "QuorinNames",  "QuorinOption",   "QuorinPeriod",     "QuorinRun",       "QuorinText"};

// Tells the markers whose cell shows a value from those that merely carry a setting or a command.
// MarkerValue leaves the latter blank when functions are hidden.
bool ShowsValue(std::string_view marker) {
    return marker == "QuorinData" || marker == "QuorinDates" || marker == "QuorinFindDetail" ||
           marker == "QuorinNames" || marker == "QuorinText";
}

// The caption is also the key of a button: BuildToolbar looks for it before adding one, and
// FinishStatus finds the "Status" button by it. A changed caption must be changed in both places.
struct ToolbarButton {
    const char* caption;
    int face;
    const char* macro;
    const char* tooltip;
};
constexpr ToolbarButton kToolbar[] = {
    {"FastFetch", 107, "FF_Quick", "Edit the Function [Ctrl+Alt+q]"},
    {"Update", 162, "FF_Update", "Update the Functions [Ctrl+Alt+u]"},
    {"Clear", 478, "FF_Clear", "Clear the Functions [Ctrl+Alt+c]"},
    {"Preview", 25, "FF_Preview", "Preview the Functions [Ctrl+Alt+p]"},
    {"Status", 59, "FF_Status", "Show Status [Ctrl+Alt+s]"},
    {"Help", 49, "FF_Help", "Help [Ctrl+Alt+h]"},
};

// In the host's key notation ^ is Ctrl and % is Alt, so "^%q" is Ctrl+Alt+q, which is what the
// tooltips in kToolbar announce. Keep the two in step.
constexpr std::pair<const char*, const char*> kKeys[] = {
    {"^%q", "FF_Quick"},  {"^%u", "FF_Update"},  {"^%c", "FF_Clear"}, {"^%p", "FF_Preview"},
    {"^%s", "FF_Status"}, {"^%h", "FF_Help"},    {"^%e", "FF_Edit"},  {"^%f", "FF_Functions"},
    {"^%l", "FF_Links"},  {"^%a", "FF_Profile"}, {"^%x", "FF_Proxy"}, {"^%z", "FF_Convert"},
};

}  // namespace

// The last text is the title, which is also the name by which the command bar, the menu entry and
// the host's add-in entry are looked up. Changing it changes all of those lookups.
Edition Edition::Local() {
    return {false, "QUORINXLS", "QUORINXLS.chm", "QUORINXLS.txt", "Veltran QUORIN XLS"};
}
Edition Edition::Web() {
    return {true, "FASTFETCH2", "FastFetch.chm", "FastFetch.txt", "Veltran FastFetch XLS"};
}

// Finds a text in a comma list and gives its position from 1, or 0 when nothing fits. A full match
// is tried over the whole list before any abbreviation. In
// "Bank:Name.Version,Name.Version,Bank:Name,Name" the text "Name" therefore gives 4, where a
// prefix search alone would stop at 2.
int ChoiceIndex(const std::string& list, const std::string& text) {
    const std::string wanted = Squeeze(text);
    // An empty text is a prefix of everything and would otherwise choose the first element.
    if (wanted.empty()) return 0;
    const int count = CountArguments(list);
    for (int i = 1; i <= count; ++i)
        if (Squeeze(Element(list, i)) == wanted) return i;
    // For an abbreviation the first element that starts with it wins: "u" in
    // "None,Upper,Lower,Proper" gives 2.
    for (int i = 1; i <= count; ++i)
        if (Squeeze(Element(list, i)).rfind(wanted, 0) == 0) return i;
    return 0;
}

// Takes what lies between the first opening and the last closing parenthesis, so nested calls stay
// whole: "=QuorinText(UPPER(A1),2)" gives "UPPER(A1),2". A formula without parentheses, or with
// nothing between them, gives an empty text.
std::string ArgumentText(const std::string& formula) {
    const std::size_t open = formula.find('(');
    const std::size_t close = formula.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close <= open + 1) return "";
    return Trim(formula.substr(open + 1, close - open - 1));
}

// The editor is read from the user's own FF.OPT and not from opt.editor, which a workbook can set.
std::vector<std::string> StatusViewerCommand(const std::string& file) {
    const std::string profile = LocateFile("FF.OPT");
    std::string editor = profile.empty() ? "" : ReadIniString("Options", "Editor", "", profile);
    // The default viewer of the other system stands for the desktop's own opener here.
    if (editor.empty() || SameText(editor, "Notepad")) editor = "xdg-open";
    // The editor setting becomes a single element of the argument vector, so blanks in it belong
    // to the program name and do not separate arguments.
    return {editor, file};
}

// ---- the object

namespace {

// The cast is unchecked: it holds because it is used by the handlers of the FastFetch member
// table, which are called with a FastFetch object.
FastFetch& Self(Dispatch& d) {
    return static_cast<FastFetch&>(d);
}

// The sink of the host's application events: it holds the add-in object weakly, so that the
// host's list of sinks does not keep it alive.
class ExcelEvents : public Dispatch {
  public:
    explicit ExcelEvents(std::weak_ptr<FastFetch> owner) : owner_(std::move(owner)) {}
    const MemberTable& Members() const override;
    // Gives null once the add-in object is gone, and each handler then does nothing. Otherwise the
    // returned pointer keeps the object alive until the handler ends.
    std::shared_ptr<FastFetch> owner() const { return owner_.lock(); }

  private:
    std::weak_ptr<FastFetch> owner_;
};

// The result is false both for an ordinary workbook and for a failed query, and failed tells the
// two apart. The handlers test it to the right of this call, relying on the left-to-right order of
// ||.
bool IsAddinBook(const Variant& book, bool& failed) {
    const DispatchPtr b =
        book.Target().type() == VarType::Object ? book.Target().object() : nullptr;
    const CallResult r = Do(b, "IsAddin");
    failed = !r.ok();
    return r.ok() && r.value.Target().bool_value();
}

const MemberTable& ExcelEvents::Members() const {
    static const MemberTable table(
        "FF.ExcelEvents",
        {
            {1,
             "NewWorkbook",
             com::Method,
             {{VarType::Variant}},
             [](Dispatch& self, Args a) {
                 auto ff = static_cast<ExcelEvents&>(self).owner();
                 bool failed = false;
                 if (!ff || ff->batch || IsAddinBook(a[0], failed) || failed)
                     return CallResult::Value(Variant());
                 // Marks the new workbook as unchanged, so that the host sees nothing in it to be
                 // saved.
                 SetProp(a[0].Target().object(), "Saved", B(true));
                 return CallResult::Value(Variant());
             }},
            {2,
             "WorkbookOpen",
             com::Method,
             {{VarType::Variant}},
             [](Dispatch& self, Args a) {
                 auto ff = static_cast<ExcelEvents&>(self).owner();
                 bool failed = false;
                 if (!ff || ff->batch || IsAddinBook(a[0], failed) || failed)
                     return CallResult::Value(Variant());
                 SetProp(a[0].Target().object(), "Saved", B(true));
                 // Has to come before the test of opt.update: it resets the options and then,
                 // except in the web edition, applies the workbook's own option markers, which may
                 // switch the automatic update on or off.
                 ff->InitializeWorkbook();
                 if (ff->opt.update) ff->Update();
                 return CallResult::Value(Variant());
             }},
            {3,
             "AddinUninstall",
             com::Method,
             {{VarType::Variant}},
             [](Dispatch& self, Args) {
                 auto ff = static_cast<ExcelEvents&>(self).owner();
                 if (!ff) return CallResult::Value(Variant());
                 // The event is acted on when the add-in is no longer marked as installed. If the
                 // host still reports it as installed, the bar and the menu stay; if the query
                 // fails, they are removed.
                 const DispatchPtr entry = Obj(ff->excel, "AddIns", {S(ff->edition.title)});
                 const CallResult installed = Do(entry, "Installed");
                 if (installed.ok() && installed.value.Target().bool_value())
                     return CallResult::Value(Variant());
                 Do(Obj(ff->excel, "CommandBars", {S(ff->edition.title)}), "Delete");
                 Do(Obj(ff->excel, "CommandBars", {S("Cell")}), "Reset");
                 return CallResult::Value(Variant());
             }},
        });
    return table;
}

}  // namespace

// The three switches read here are those that Destroy writes back. ResetOptions leaves them alone,
// so its call at the end does not undo the reading. No host is connected yet, and nothing here
// needs one.
FastFetch::FastFetch() {
    // The switches the dialogs library keeps from one run to the next.
    if (const DispatchPtr m = Methods()) {
        Do(m, "ClearFastFetch");
        Do(m, "ClearExpressions", {B(true)});
        Do(m, "ClearExpressions", {B(false)});
        opt.local = Int(m, "GetBanksLocal") != 0;
        opt.minimize = Int(m, "GetMinimize") != 0;
        opt.update_sheet = Int(m, "GetUpdateSheet") != 0;
    }
    ResetOptions();
}

// A cookie of 0 stands for no connection. The host still holds the sink at this point and would go
// on calling it, though to no effect, as its weak pointer has expired.
FastFetch::~FastFetch() {
    if (excel && events_cookie != 0) Do(excel, "DisconnectEvents", {I(events_cookie)});
}

// Creates the object at first use. After a failed attempt the pointer is still null, so the next
// call tries again; callers that depend on the result test it.
DispatchPtr FastFetch::Methods() {
    if (!methods) methods = ObjectOf(com::CreateObject(kMethodsProgId));
    return methods;
}

DispatchPtr FastFetch::Dialogs() {
    if (!dialogs) dialogs = ObjectOf(com::CreateObject(kDialogsProgId));
    return dialogs;
}

// Moves the event connection from one host to another; a null app merely disconnects. The old sink
// is released through the old host, since its cookie means nothing to the new one.
void FastFetch::ConnectExcel(DispatchPtr app) {
    if (excel && events_cookie != 0) Do(excel, "DisconnectEvents", {I(events_cookie)});
    // Cleared at once, so that a null host or a failed connection leaves no old cookie behind for
    // a later disconnect.
    events_cookie = 0;
    excel = std::move(app);
    if (!excel) return;
    // shared_from_this works only on an object owned by a shared_ptr, which MakeFastFetch
    // provides. For the same reason this function cannot be called from the constructor.
    auto sink =
        std::make_shared<ExcelEvents>(std::static_pointer_cast<FastFetch>(shared_from_this()));
    events_cookie = Int(excel, "ConnectEvents", {Variant::Object(sink)});
}

// Creates the QUORIN object once. The flag is set only after success, so a failed attempt is
// repeated by the next command. An object put in through the Quorin property sets the flag as well
// and is kept.
void FastFetch::CreateQuorin() {
    if (quorin_made) return;
    const DispatchPtr made = ObjectOf(com::CreateObject(kLiteProgId));
    if (!made) return;
    quorin = made;
    // The agent is sent once, at creation, so the edition has to be chosen before this point.
    Do(quorin, "setAgent", {S(edition.agent)});
    quorin_made = true;
}

// Clears what earlier work left in the QUORIN object: the remote link, the open banks and the
// search setting. Before the object is created there is nothing to clear.
void FastFetch::ResetQuorin() {
    if (!quorin) return;
    Do(quorin, "remoteUnlink");
    Do(quorin, "bankClose", {S("*")});
    Do(quorin, "setSearch", {I(0)});
}

// Brings the run's state back to the defaults before a workbook is read. The options functions,
// local, minimize and update_sheet are not in the list below, so they survive as choices of the
// user and not of the workbook.
void FastFetch::ResetOptions() {
    ResetQuorin();
    across = show_dates = periods_ascending = show_names = true;
    error_seen = export_open = show_labels = show_messages = single_value = false;
    const AddInOptions reset;
    opt.billing = reset.billing;
    opt.clear = reset.clear;
    opt.dates = reset.dates;
    opt.date_style = reset.date_style;
    opt.direction = reset.direction;
    opt.editor = reset.editor;
    opt.export_decimals = reset.export_decimals;
    opt.export_file = reset.export_file;
    opt.frequency = reset.frequency;
    opt.ignore = reset.ignore;
    opt.labels = reset.labels;
    opt.local_banks = reset.local_banks;
    opt.missing = reset.missing;
    opt.names = reset.names;
    opt.name_style = reset.name_style;
    opt.password = reset.password;
    opt.period1 = reset.period1;
    opt.period2 = reset.period2;
    opt.range = reset.range;
    // The status file name comes from the edition and not from the option defaults. It is a bare
    // name, which Status places in the scratch folder.
    opt.status = edition.status_file;
    opt.text_style = reset.text_style;
    opt.update = reset.update;
    opt.user = reset.user;
    opt.web = reset.web;
    opt.web_banks = reset.web_banks;
    kept_values.Clear();
    // The copy has to be made before formula_values is cleared below. It is taken when one sheet
    // is updated, because such a pass does not visit the other sheets and their values would not
    // be found again.
    if (opt.update_sheet)
        for (const auto& entry : formula_values.entries())
            kept_values.Add(entry.name, entry.Parm);
    parameters.Clear();
    formula_values.Clear();
    // In a batch the count and the text go on growing over several commands, so a reset between
    // them must not empty the log.
    if (!batch) {
        status_fail = 0;
        status_text.clear();
    }
}

// Sets one option from the texts of a marker and tells whether it was accepted. On false the
// option is unchanged. The case numbers are positions in kOptionKeywords, so a change in the order
// of that list must be followed here. Keywords may be abbreviated, as ChoiceIndex also matches
// prefixes.
bool FastFetch::SetOption(const std::string& keyword, const std::string& value) {
    // The present value is passed as the fallback, and the answer is true whatever the text, so no
    // error is reported for a yes or no option.
    auto boolean = [&](bool& option) {
        option = ParseBoolean(value, option);
        return true;
    };
    // Stores the list's own spelling and not the one typed: "down" becomes "Down" and "a" becomes
    // "Across". Other code can thus compare the option with fixed texts.
    auto choice = [&](const char* list, std::string& option) {
        const int at = ChoiceIndex(list, value);
        if (at == 0) return false;
        option = Element(list, at);
        return true;
    };
    switch (ChoiceIndex(kOptionKeywords, keyword)) {
        case 1:
            return boolean(opt.clear);
        case 2:
            return boolean(opt.dates);
        case 3:
            opt.date_style = value;
            return true;
        case 4:
            return choice("Across,Down", opt.direction);
        case 5:
            // Kept for the option lists only: the status file is shown with the user's own
            // viewer, never with a program a workbook names.
            opt.editor = value;
            return true;
        case 6:
            return boolean(opt.functions);
        case 7:
            return boolean(opt.labels);
        case 8:
            return boolean(opt.minimize);
        case 9:
            opt.missing = value;
            return true;
        case 10:
            return boolean(opt.names);
        case 11:
            return choice("Bank:Name.Version,Name.Version,Bank:Name,Name", opt.name_style);
        case 12:
            opt.range = value;
            return true;
        case 13: {
            // A workbook names its status file by a bare name only; the file lives in the
            // user's scratch folder and an existing one keeps its text until a command ends.
            std::string name = Trim(value);
            if (name.empty() || HasFolderPart(name) || name == "." || name == "..") return false;
            // "log" becomes "log.txt", while a name that already has a dot is kept.
            if (name.find('.') == std::string::npos) name += ".txt";
            const std::string path = ScratchFilePath(name);
            // A path equal to the name means that no scratch folder was put in front of it. The
            // option is then refused, as the file would land in the current folder.
            if (path == name) return false;
            // The file is opened just to find out whether it can be written, and closed again.
            // Status opens it anew when there is text to store. Without O_TRUNC an existing file
            // is not emptied here.
            const int fd = quorin::platform::OpenNoFollow(path, O_WRONLY | O_CREAT);
            if (fd < 0) return false;
            ::close(fd);
            opt.status = path;
            return true;
        }
        case 14:
            return choice("None,Upper,Lower,Proper", opt.text_style);
        case 15:
            return boolean(opt.update);
        case 16:
            return boolean(opt.web);
        case 17:
            return boolean(opt.ignore);
        default:
            return false;
    }
}

// Fills two parallel lists for the forms, keywords in one and present values in the other, with
// the same position in both for the same option.
void FastFetch::OptionLists(std::string& keywords, std::string& values) const {
    keywords.clear();
    values.clear();
    auto yes = [](bool b) { return std::string(b ? "Yes" : "No"); };
    const std::pair<const char*, std::string> items[] = {
        {"AutoClear", yes(opt.clear)},
        {"AutoUpdate", yes(opt.update)},
        {"Dates", yes(opt.dates)},
        {"DateStyle", opt.date_style},
        {"Direction", opt.direction},
        {"Editor", opt.editor},
        {"Ignore", yes(opt.ignore)},
        {"Labels", yes(opt.labels)},
        {"Minimize", yes(opt.minimize)},
        {"Missing", opt.missing},
        {"Names", yes(opt.names)},
        {"NameStyle", opt.name_style},
        {"Range", opt.range},
        {"ShowFunctions", yes(opt.functions)},
        {"Status", opt.status},
        {"TextStyle", opt.text_style},
        {"WebServer", yes(opt.web)},
    };
    // Each entry is preceded by a comma, so both lists begin with an empty element:
    // ",AutoClear,AutoUpdate" stands beside ",No,Yes", and AutoClear is element 2 and not 1.
    for (const auto& [keyword, value] : items) {
        keywords += std::string(",") + keyword;
        values += "," + value;
    }
}

// ---- status log

void FastFetch::WriteHeader(const std::string& word) {
    // Opens the log entry of a command with a blank line, the workbook's full name, the time and
    // the command's word.
    status_text += kCrLf;
    status_text += Text(Obj(excel, "ActiveWorkbook"), "FullName") + kCrLf;
    status_text += NowText() + kCrLf;
    status_text += word + kCrLf;
}

// Runs for each marker found, before its handler, so that an error line written by CellError
// stands below the cell it belongs to.
void FastFetch::LogCell(const DispatchPtr& sheet, const DispatchPtr& cell) {
    const std::string formula = CellFormula(cell);
    status_text += kCrLf;
    status_text += Text(sheet, "Name") + " " + Text(cell, "Address", {B(false), B(false)}) + " = " +
                   Text(cell, "Address", {B(false), B(false), I(-4150)}) + kCrLf;
    status_text += formula + kCrLf;
    const DispatchPtr font = Obj(cell, "Font");
    // Takes back the red left by an earlier run, so that after this pass only cells that fail
    // again are red. Other font colours are not touched.
    if (Int(font, "Color") == kErrorColour) SetProp(font, "Color", I(kNormalColour));
    Do(cell, "Activate");
    // The status bar is written to only while the user has it displayed, and the formula is cut to
    // 64 characters.
    const CallResult shown = Do(excel, "DisplayStatusBar");
    if (shown.ok() && shown.value.Target().bool_value())
        SetProp(excel, "StatusBar", S(formula.substr(0, 64)));
}

// Records an error that belongs to a cell: it is logged, counted and shown by the red font that
// LogCell later removes. A message box appears as well when show_messages is on, which
// ResetOptions switches off.
void FastFetch::CellError(const DispatchPtr& cell, const std::string& message) {
    status_text += "** Error: " + message + kCrLf;
    ++status_fail;
    SetProp(Obj(cell, "Font"), "Color", I(kErrorColour));
    error_seen = true;
    if (show_messages) quorin::platform::ShowMessageBox(message, edition.title, 0);
}

// The form for errors that belong to no cell: logged and counted as in CellError, but with nothing
// to colour and no message box.
void FastFetch::RunError(const std::string& message) {
    status_text += "** Error: " + message + kCrLf;
    ++status_fail;
    error_seen = true;
}

// Closes the log entry with the error count and shows the outcome in the status bar and on the
// toolbar. In a batch it does nothing, because the count is still growing.
void FastFetch::FinishStatus() {
    if (batch) return;
    status_text += kCrLf + std::to_string(status_fail) + " errors" + kCrLf + kCrLf;
    const CallResult shown = Do(excel, "DisplayStatusBar");
    if (shown.ok() && shown.value.Target().bool_value())
        SetProp(excel, "StatusBar",
                S(status_fail <= 0 ? "Ready" : std::to_string(status_fail) + " errors"));
    const DispatchPtr button =
        Obj(Obj(excel, "CommandBars", {S(edition.title)}), "Controls", {S("Status")});
    SetProp(button, "FaceId", I(status_fail <= 0 ? kStatusFaceOk : kStatusFaceErrors));
}

// ---- command bar, keys, cell menu

void FastFetch::Build() {
    BuildToolbar();
    SetKeys();
    BuildCellMenu();
}

// May be run again at any time: an existing bar is used as it is, and only buttons whose caption
// is missing from it are added.
void FastFetch::BuildToolbar() {
    DispatchPtr bar = Obj(excel, "CommandBars", {S(edition.title)});
    if (!bar) {
        bar = Obj(Obj(excel, "CommandBars"), "Add", {S(edition.title), I(4)});
        SetProp(bar, "Visible", B(true));
    }
    if (!bar) return;
    const DispatchPtr controls = Obj(bar, "Controls");
    for (const ToolbarButton& b : kToolbar) {
        if (Obj(controls, "Item", {S(b.caption)})) continue;
        // The arguments go by position, so the Missing values hold the places of those not given.
        // The last one makes the button temporary: the host drops it on closing, and the next
        // Build adds it again.
        const DispatchPtr button =
            Obj(controls, "Add",
                {I(1), Variant::Missing(), Variant::Missing(), Variant::Missing(), B(true)});
        SetProp(button, "Caption", S(b.caption));
        SetProp(button, "BeginGroup", B(true));
        SetProp(button, "FaceId", I(b.face));
        SetProp(button, "OnAction", S(b.macro));
        SetProp(button, "Style", I(3));
        SetProp(button, "Caption", S(b.caption));
        SetProp(button, "TooltipText", S(b.tooltip));
        SetProp(button, "Visible", B(true));
    }
}

void FastFetch::SetKeys() {
    for (const auto& [key, macro] : kKeys)
        Do(excel, "OnKey", {S(key), S(macro)});
}

// Builds the add-in's submenu in the host's cell menu from the present options. Switch and EndPass
// call it so that the pressed entries follow the options after each change.
void FastFetch::BuildCellMenu() {
    const DispatchPtr cell_bar = Obj(excel, "CommandBars", {S("Cell")});
    if (!cell_bar) return;
    // Without the reset each rebuild would add one more submenu. It also removes what others have
    // put into the cell menu.
    Do(cell_bar, "Reset");
    const DispatchPtr controls = Obj(cell_bar, "Controls");
    // The last argument places the submenu before the first entry of the menu.
    const DispatchPtr popup =
        Obj(controls, "Add", {I(10), Variant::Missing(), Variant::Missing(), I(1)});
    SetProp(popup, "Caption", S(edition.title));
    // The second entry is now the one that used to be first; the group line set on it separates it
    // from the submenu.
    SetProp(Obj(controls, "Item", {I(2)}), "BeginGroup", B(true));
    const DispatchPtr items = Obj(Obj(controls, "Item", {S(edition.title)}), "Controls");
    struct Entry {
        const char* caption;
        const char* macro;
        int state;  // -1 none, else the pressed state
        bool group;
    };
    // The two bank entries are drawn from the same option with opposite states, and so are the two
    // sheet entries, so exactly one of each pair is pressed.
    const Entry entries[] = {
        {"&FastFetch...", "FF_Quick", -1, false},
        {"&Update", "FF_Update", -1, true},
        {"&Clear", "FF_Clear", -1, false},
        {"&Preview", "FF_Preview", -1, false},
        {"Show &Functions", "FF_Functions", opt.functions ? 1 : 0, true},
        {"Show &Status", "FF_Status", -1, false},
        {"&Minimize Update", "FF_Minimize", opt.minimize ? 1 : 0, false},
        {"Use &Local QUORIN Banks", "FF_LocalBanks", opt.local ? 1 : 0, true},
        {"Use &Web Databanks", "FF_WebBanks", opt.local ? 0 : 1, false},
        {"Update Cu&rrent Sheet", "FF_UpdateSheet", opt.update_sheet ? 1 : 0, true},
        {"Update All Sh&eets", "FF_UpdateSheets", opt.update_sheet ? 0 : 1, false},
        {"&Help", "FF_Help", -1, true},
        {"&About...", "FF_About", -1, false},
        {"Close Add-&In", "FF_CloseAddIn", -1, true},
    };
    for (const Entry& e : entries) {
        const DispatchPtr button = Obj(items, "Add", {I(1)});
        SetProp(button, "Caption", S(e.caption));
        SetProp(button, "OnAction", S(e.macro));
        if (e.state >= 0) SetProp(button, "State", I(e.state));
        if (e.group) SetProp(button, "BeginGroup", B(true));
    }
}

// Each step is taken only if the one before it succeeded. The add-in thus stays installed when its
// bar or menu could not be cleared, and the user can try again.
void FastFetch::CloseAddIn() {
    if (!Do(Obj(excel, "CommandBars", {S(edition.title)}), "Delete").ok()) return;
    if (!Do(Obj(excel, "CommandBars", {S("Cell")}), "Reset").ok()) return;
    const DispatchPtr entry = Obj(excel, "AddIns", {S(edition.title)});
    const CallResult installed = Do(entry, "Installed");
    if (!installed.ok()) return;
    if (installed.value.Target().bool_value()) SetProp(entry, "Installed", B(false));
}

// The menu is rebuilt because its pressed entries were set from the old value.
void FastFetch::Switch(bool& option, bool value) {
    option = value;
    BuildCellMenu();
}

// Tells whether formula_values still belongs to the active workbook. start_book is tested as well
// as the names, because two empty names would also be equal.
bool FastFetch::SnapshotValid() {
    const std::string remembered = Text(start_book, "FullName");
    const std::string active = Text(Obj(excel, "ActiveWorkbook"), "FullName");
    return start_book && remembered == active && formula_values.Count() > 0;
}

// Switches the marker cells between showing their formulas and showing their values. If no
// snapshot is held, one is taken while values are about to be needed; the switch itself takes
// effect when the host calculates the cells again and they call MarkerValue.
void FastFetch::Functions() {
    SavePosition();
    BeginPass();
    // Before the switch to formulas the cells still show their values. Afterwards they would give
    // their own formula text, and the values would be lost.
    if (!opt.functions && !SnapshotValid()) SnapshotValues();
    opt.functions = !opt.functions;
    if (!opt.functions && !SnapshotValid()) SnapshotValues();
    EndPass();
    // In manual mode the host does not calculate by itself, and the cells would go on showing the
    // former texts.
    if (Int(excel, "Calculation") == kManualCalculation) Do(excel, "Calculate");
    RestorePosition();
}

void FastFetch::Status() {
    // A name set through SetOption already has its folder; the edition's default is a bare name
    // and gets the scratch folder here.
    std::string name = HasFolderPart(opt.status) ? opt.status : ScratchFilePath(opt.status);
    if (name.find('.') == std::string::npos) name += ".txt";
    QuorinFile file;
    if (!file.FileOpen(name)) return;
    file.FilePrint(status_text);
    // The file is closed before the viewer starts, so that the viewer finds the whole text in it.
    // If writing cannot be completed, no viewer is opened.
    if (!file.FileClose()) return;
    StartProgram(StatusViewerCommand(name));
}

// Looks for the help file by its own name first, then in the folder where the host has the add-in
// installed. When both fail the bare name is returned, so the result is never empty and the caller
// must not take it as proof that the file exists.
std::string FastFetch::AddinHelpPath() {
    if (std::string found = LocateFile(edition.help_file); !found.empty()) return found;
    const std::string folder = Text(Obj(excel, "AddIns", {S(edition.title)}), "Path");
    if (!folder.empty()) {
        if (std::string found = LocateFile(FolderWithBackslash(folder) + edition.help_file);
            !found.empty())
            return found;
    }
    return edition.help_file;
}

void FastFetch::Help() {
    // Help is HTML here: the page of the help file's name beside it, opened in the desktop's
    // viewer; without one the help file itself is handed to the viewer.
    std::string page = AddinHelpPath();
    const std::size_t dot = page.rfind('.');
    if (dot != std::string::npos && SameText(page.substr(dot), ".chm")) {
        // File names can be case-sensitive here, so both spellings of each extension are tried.
        // The loop has to end at the first hit, because page is changed by it.
        for (const char* ext : {".html", ".htm", ".HTML", ".HTM"})
            if (FileExists(page.substr(0, dot) + ext)) {
                page = page.substr(0, dot) + ext;
                break;
            }
    }
    StartProgram({"xdg-open", page});
}

// Points a workbook that was made with the add-in at another place to the one installed here. A
// link qualifies by the installed file name or by one of the fixed names. The first that qualifies
// is handled and the search ends.
void FastFetch::Links() {
    const DispatchPtr book = Obj(excel, "ActiveWorkbook");
    const CallResult sources = Do(book, "LinkSources", {I(1)});
    // A workbook without links gives no array, and there is nothing to do.
    if (!sources.ok() || sources.value.Target().type() != (VarType::Array)) return;
    const DispatchPtr entry = Obj(excel, "AddIns", {S(edition.title)});
    const std::string full = UpperCase(Text(entry, "FullName"));
    const std::string file = UpperCase(Text(entry, "Name"));
    if (full.empty()) return;
    for (const Variant& source : sources.value.Target().array()->elements) {
        const std::string link = UpperCase(TextOf(source));
        if ((!file.empty() && link.find(file) != std::string::npos) ||
            link.find("QUORINXLS.XLA") != std::string::npos ||
            link.find("FF.XLA") != std::string::npos ||
            link.find("FASTFETCH.XLA") != std::string::npos) {
            // Both names are in upper case, so a difference in case alone does not cause a change.
            // "C:\OLD\FF.XLA" is redirected; a link that already names the installed file is left.
            if (link != full) Do(book, "ChangeLink", {S(link), S(full), I(1)});
            return;
        }
    }
}

// ---- passes

void FastFetch::SavePosition() {
    // There is one saved position, so a save inside another save would overwrite the outer one.
    // Each save needs its RestorePosition before the next.
    pos_sheet = Obj(excel, "ActiveSheet");
    pos_cell = Obj(excel, "ActiveCell");
}

void FastFetch::RestorePosition() {
    // The sheet comes first, since a cell can be activated only on the active sheet.
    Do(pos_sheet, "Activate");
    Do(pos_cell, "Activate");
}

// Remembers where the command began and stops drawing and calculation, so that the host does not
// recalculate the markers while they are being worked on. Each BeginPass needs its EndPass, or the
// sheets stay without calculation and the screen without updates.
void FastFetch::BeginPass() {
    start_sheet = Obj(excel, "ActiveSheet");
    start_book = Obj(excel, "ActiveWorkbook");
    SetProp(excel, "ScreenUpdating", B(false));
    const DispatchPtr sheets = Obj(start_book, "Worksheets");
    const int count = Int(sheets, "Count");
    for (int i = 1; i <= count; ++i)
        SetProp(Obj(sheets, "Item", {I(i)}), "EnableCalculation", B(false));
}

void FastFetch::EndPass() {
    const DispatchPtr sheets = Obj(Obj(excel, "ActiveWorkbook"), "Worksheets");
    const int count = Int(sheets, "Count");
    for (int i = 1; i <= count; ++i)
        SetProp(Obj(sheets, "Item", {I(i)}), "EnableCalculation", B(true));
    Do(Obj(excel, "ActiveCell"), "Find", {S("")});
    SetProp(excel, "ScreenUpdating", B(true));
    // An export opened by SettingsPasses stays open over the passes that follow and is closed
    // here. Clearing the flag keeps a second EndPass from closing it again.
    if (export_open) {
        exporter.Close();
        export_open = false;
    }
    BuildCellMenu();
}

std::string FastFetch::CallerFormula() {
    return Text(Obj(excel, "Caller"), "Formula");
}

// Values are kept by formula text, so two cells with the same formula show the same value. A
// formula that has no value yet shows itself.
Variant FastFetch::ShownValue() {
    const std::string formula = CallerFormula();
    if (formula.empty()) return S("");
    if (const QuorinParm* entry = formula_values.Item(std::string_view(formula)))
        return entry->Parm;
    return S(formula);
}

// This is what a marker cell displays when the host calculates it. With functions shown it gives
// the formula text. In the web edition every marker but QuorinData does so at all times. Otherwise
// value markers give their stored value and settings markers an empty text.
Variant FastFetch::MarkerValue(std::string_view marker) {
    if (opt.functions || (edition.web && marker != "QuorinData")) return S(CallerFormula());
    return ShowsValue(marker) ? ShownValue() : S("");
}

// Steps through the sheets of a pass; the caller starts with a counter of 0. When one sheet is
// updated, the first call gives the sheet that was active at BeginPass and the second ends the
// walk. Otherwise the counter is the sheet's number in the active workbook.
bool FastFetch::NextSheet(int& counter, DispatchPtr& sheet) {
    ++counter;
    sheet = nullptr;
    if (opt.update_sheet) {
        if (counter == 1) sheet = start_sheet;
        return sheet != nullptr;
    }
    const DispatchPtr sheets = Obj(Obj(excel, "ActiveWorkbook"), "Worksheets");
    if (counter > Int(sheets, "Count")) return false;
    sheet = Obj(sheets, "Item", {I(counter)});
    return sheet != nullptr;
}

// Gives one marker per call; the counter must be 0 for each new range. The host's search wraps
// round, so coming back to the first address is the sign of the end: with markers in B2 and C5 the
// calls find B2, C5 and B2 again, and the third returns false.
bool FastFetch::FindNextMarker(const std::string& marker, const DispatchPtr& range,
                               DispatchPtr& first, DispatchPtr& cell, int& counter) {
    if (counter == 0) {
        cell = Obj(range, "Find", {S(marker), Variant::Missing(), I(-4123)});
        first = cell;
    } else {
        cell = Obj(range, "FindNext", {Variant::Object(cell)});
    }
    ++counter;
    if (!cell) return false;
    if (counter == 1) return true;
    return Text(cell, "Address") != Text(first, "Address");
}

// Calls the handler for each cell that holds the marker, sheet by sheet. A handler that returns
// false ends the whole pass and not just the present sheet.
void FastFetch::MarkerPass(const std::string& marker,
                           const std::function<bool(const DispatchPtr&)>& handler) {
    int sheets = 0;
    DispatchPtr sheet;
    while (NextSheet(sheets, sheet)) {
        // The range is read anew for each sheet, so a Range option set by a marker on one sheet
        // already applies to the sheets after it.
        const DispatchPtr range = Obj(sheet, "Range", {S(opt.range)});
        // LogCell activates the cells it logs, which requires their sheet to be active.
        Do(sheet, "Activate");
        DispatchPtr first, cell;
        int found = 0;
        while (FindNextMarker(marker, range, first, cell, found)) {
            LogCell(sheet, cell);
            if (!handler(cell)) return;
        }
    }
}

// Runs a pass for a marker that may occur once. The count goes over all sheets of the pass: the
// first marker is handled, the second is reported as an error, and the pass ends there, so a third
// is neither logged nor reported.
template <typename Handler>
void FastFetch::SingleMarkerPass(const std::string& marker, const std::string& only_one,
                                 Handler handler) {
    int seen = 0;
    MarkerPass(marker, [&](const DispatchPtr& cell) {
        if (++seen == 2) {
            CellError(cell, only_one);
            return false;
        }
        handler(cell);
        return true;
    });
}

// Stores the present value of each marker cell under its formula, on all sheets, even when a
// single sheet is to be updated. It leaves the last sheet active, so callers save and restore the
// position around it.
void FastFetch::SnapshotValues() {
    formula_values.Clear();
    const DispatchPtr sheets = Obj(Obj(excel, "ActiveWorkbook"), "Worksheets");
    const int count = Int(sheets, "Count");
    for (int i = 1; i <= count; ++i) {
        const DispatchPtr sheet = Obj(sheets, "Item", {I(i)});
        Do(sheet, "Activate");
        const DispatchPtr range = Obj(sheet, "Range", {S(opt.range)});
        DispatchPtr first, cell;
        int found = 0;
        // The common beginning "=Quorin" finds all markers in a single search.
        while (FindNextMarker("=Quorin", range, first, cell, found)) {
            const CallResult value = Do(cell, "Value");
            formula_values.Add(CellFormula(cell), value.ok() ? value.value.Target() : S(""));
        }
    }
}

// Replaces #name first by the parameters of the assign markers, then by lists from the QUORIN
// object. Text without # comes back untouched, bars included. Otherwise the bars are dropped
// first, so they can separate a name from what follows: with BANK set to US, "#BANK|X" becomes
// "USX".
std::string FastFetch::SubstituteParameters(const std::string& text) {
    if (text.find('#') == std::string::npos) return text;
    std::string out;
    for (char c : text)
        if (c != '|') out += c;
    auto replace_all = [&](const std::string& name, const std::string& value) {
        const std::string key = "#" + UpperCase(name);
        std::string result;
        std::size_t at = 0;
        while (true) {
            // The search runs on an upper-case copy, while the pieces are cut from the original;
            // this needs the copy to have the same length. The search goes on behind the replaced
            // name, so a value that contains its own name is not expanded without end.
            const std::size_t found = UpperCase(out).find(key, at);
            if (found == std::string::npos) break;
            result += out.substr(at, found - at) + value;
            at = found + key.size();
        }
        out = result + out.substr(at);
    };
    for (const auto& entry : parameters.entries())
        replace_all(entry.name, TextOf(entry.Parm));
    if (out.find('#') == std::string::npos) return out;
    std::vector<std::pair<std::string, std::string>> lists;
    // The words are collected here and replaced afterwards, because a replacement during the scan
    // would shift the positions. A word ends at a quote, a comma or a closing parenthesis: in
    // "#gdp",2 it is gdp. Words without an answer stay as they are.
    for (std::size_t at = out.find('#'); at != std::string::npos; at = out.find('#', at)) {
        const std::size_t end = out.find_first_of("\",)", at + 1);
        const std::string word =
            Trim(out.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
        at = end == std::string::npos ? out.size() : end;
        if (word.empty()) continue;
        const std::string answer = Text(quorin, "list", {S(word)});
        if (!answer.empty()) lists.emplace_back(word, answer);
    }
    for (const auto& [word, answer] : lists)
        replace_all(word, answer);
    return out;
}

// Gives the n-th argument as plain text. A quoted text loses its quotes, a number is returned as
// written, and the rest, such as a cell reference, is evaluated by the host. A missing argument, a
// failed evaluation and an error value all give an empty text, which callers cannot tell apart.
std::string FastFetch::MarkerArgument(int n, const std::string& arguments) {
    const std::string arg = GetArgument(n, arguments);
    if (arg.empty()) return "";
    // A lone quote is both first and last character, so the length is tested too.
    if (arg.size() > 1 && arg.front() == '"' && arg.back() == '"')
        return Trim(arg.substr(1, arg.size() - 2));
    Variant number;
    if (com::ChangeType(S(arg), VarType::R8, number) == com::hr::Ok) return arg;
    const CallResult r = Do(excel, "Evaluate", {S(arg)});
    if (!r.ok()) return "";
    const Variant& v = r.value.Target();
    if (v.type() == VarType::Error) return "";
    if (v.type() == VarType::Array && v.array()) {
        const auto& a = *v.array();
        std::string joined;
        // The elements are stored column by column but are joined row by row. A block with the
        // rows a,b and c,d is stored as a,c,b,d and gives "a,b,c,d".
        if (a.bounds.size() == 2) {
            for (int r1 = 0; r1 < a.bounds[0].count; ++r1)
                for (int c = 0; c < a.bounds[1].count; ++c) {
                    // The position is tested as well as the text, so that an empty first element
                    // still gets its comma and the others keep their places.
                    if (!joined.empty() || r1 + c > 0) joined += ",";
                    joined +=
                        TextOf(a.elements[static_cast<std::size_t>(r1 + c * a.bounds[0].count)]);
                }
        } else {
            for (std::size_t i = 0; i < a.elements.size(); ++i)
                joined += (i ? "," : "") + TextOf(a.elements[i]);
        }
        return joined;
    }
    if (v.type() == VarType::Bool) return v.bool_value() ? "TRUE" : "FALSE";
    return TextOf(v);
}

// Runs before the other settings passes, because it fills the parameters that SubstituteParameters
// puts into the arguments of other markers.
void FastFetch::AssignPass() {
    MarkerPass("=QuorinAssign(", [&](const DispatchPtr& cell) {
        const std::string args = MarkerArguments(cell, false);
        parameters.Add(MarkerArgument(1, args), S(MarkerArgument(2, args)));
        return true;
    });
}

void FastFetch::OptionPass() {
    MarkerPass("=QuorinOption(", [&](const DispatchPtr& cell) {
        const std::string args = MarkerArguments(cell);
        const std::string keyword = MarkerArgument(1, args), value = MarkerArgument(2, args);
        // A refused option is reported at its cell, and the pass goes on with the next marker.
        if (!SetOption(keyword, value)) CellError(cell, "Cannot set " + keyword + " to " + value);
        return true;
    });
}

// Reads the settings markers in a fixed order. Assignments come first, since they supply the
// parameters. Options precede banks and texts, which take their defaults from them. The web
// edition has no settings markers to read.
void FastFetch::SettingsPasses(bool with_export) {
    if (edition.web) return;
    AssignPass();
    if (with_export)
        SingleMarkerPass(
            "=QuorinExport(", "Only one Export is allowed", [&](const DispatchPtr& cell) {
                const std::string args = MarkerArguments(cell);
                std::string file = MarkerArgument(1, args);
                // "plan" becomes "plan.cmd"; a name that has a dot is kept.
                if (file.find('.') == std::string::npos) file += ".cmd";
                opt.export_file = file;
                opt.export_decimals = ParseInteger(MarkerArgument(2, args), opt.export_decimals);
                // A bare name in the scratch folder, written beside and renamed when complete.
                export_open = exporter.Open(file);
                if (!export_open) CellError(cell, "Cannot export to " + file);
            });
    OptionPass();
    SingleMarkerPass("=QuorinLink(", "Only one link is allowed", [&](const DispatchPtr& cell) {
        const std::string args = MarkerArguments(cell);
        opt.user = MarkerArgument(1, args);
        opt.password = MarkerArgument(2, args);
        opt.billing = MarkerArgument(3, args);
        // The user name is an input to this step, so it has to be read from the marker first.
        opt.password = lite::UnprotectPassword(opt.password, opt.user);
    });
    MarkerPass("=QuorinBank(", [&](const DispatchPtr& cell) {
        const std::string args = MarkerArguments(cell);
        const std::string bank = MarkerArgument(1, args);
        // Without a second argument the WebServer option, already read by OptionPass, decides
        // which list the bank joins.
        std::string& list =
            ParseBoolean(MarkerArgument(2, args), opt.web) ? opt.web_banks : opt.local_banks;
        // Banks add up over the markers: "A" and then "B" give "A,B".
        list = list.empty() ? bank : list + "," + bank;
        return true;
    });
    MarkerPass("=QuorinFindDate(", [&](const DispatchPtr& cell) {
        FindDate(cell);
        return true;
    });
    SingleMarkerPass("=QuorinFrequency(", "Only one frequency is allowed",
                     [&](const DispatchPtr& cell) {
                         const std::string frequency = MarkerArgument(1, MarkerArguments(cell));
                         // An answer of 0 means refusal. The option is changed only after the
                         // QUORIN object has accepted the value, so the two do not drift apart.
                         if (Int(quorin, "setFrequency", {S(frequency)}) != 0)
                             opt.frequency = frequency;
                         else
                             CellError(cell, "Cannot set frequency " + frequency);
                     });
    SingleMarkerPass("=QuorinPeriod(", "Only one period is allowed", [&](const DispatchPtr& cell) {
        const std::string args = MarkerArguments(cell);
        const std::string p1 = MarkerArgument(1, args), p2 = MarkerArgument(2, args);
        // Both ends are offered together, and neither is stored when the pair is refused.
        if (Int(quorin, "setPeriod", {S(p1), S(p2)}) != 0) {
            opt.period1 = p1;
            opt.period2 = p2;
        } else {
            CellError(cell, "Cannot set period " + p1 + " " + p2);
        }
    });
    MarkerPass("=QuorinText(", [&](const DispatchPtr& cell) {
        const std::string args = MarkerArguments(cell);
        int style = ChoiceIndex("None,Upper,Lower,Proper", opt.text_style);
        // A missing or unknown style gives 0 and leaves the style of the TextStyle option in
        // force.
        if (const int given = ChoiceIndex("None,Upper,Lower,Proper", MarkerArgument(2, args)))
            style = given;
        // Stored under the cell's formula, which is where ShownValue looks when the host
        // calculates the cell.
        formula_values.Add(CellFormula(cell), S(ApplyTextStyle(MarkerArgument(1, args), style)));
        return true;
    });
}

// Prepares the add-in for a workbook that has just been opened. The QUORIN object is created
// first, so that ResetOptions can reset it too. The snapshot comes after the reset, which empties
// the value table.
void FastFetch::InitializeWorkbook() {
    CreateQuorin();
    ResetOptions();
    SavePosition();
    BeginPass();
    SnapshotValues();
    if (!edition.web) {
        AssignPass();
        OptionPass();
    }
    BuildCellMenu();
    EndPass();
    RestorePosition();
}

// ---- the interface

namespace {

// The answer of the members that have no result to give.
CallResult Done() {
    return CallResult::Value(Variant());
}

// Makes the get or the put entry of a text option. The field is a template argument, so the
// handlers need no captures. A put stores the text unchecked, unlike SetOption, which accepts
// listed values only for the options that have a list.
template <std::string AddInOptions::*field>
com::Member TextOption(com::DispId id, const char* name, unsigned kind) {
    if (kind == com::PropertyGet)
        return {id, name, kind, {}, [](Dispatch& self, Args) {
                    return CallResult::Value(S(Self(self).opt.*field));
                }};
    return {id, name, kind, {{VarType::Str}}, [](Dispatch& self, Args a) {
                Self(self).opt.*field = a[0].Target().text();
                return Done();
            }};
}

template <bool AddInOptions::*field>
com::Member BoolOption(com::DispId id, const char* name, unsigned kind) {
    if (kind == com::PropertyGet)
        return {id, name, kind, {}, [](Dispatch& self, Args) {
                    return CallResult::Value(B(Self(self).opt.*field));
                }};
    return {id, name, kind, {{VarType::Bool}}, [](Dispatch& self, Args a) {
                Self(self).opt.*field = a[0].Target().bool_value();
                return Done();
            }};
}

// Expands to two table entries with the same id and name, which differ in their kind.
#define TEXT_OPTION(ID, NAME, FIELD)                              \
    TextOption<&AddInOptions::FIELD>(ID, NAME, com::PropertyGet), \
        TextOption<&AddInOptions::FIELD>(ID, NAME, com::PropertyPut)
#define BOOL_OPTION(ID, NAME, FIELD)                              \
    BoolOption<&AddInOptions::FIELD>(ID, NAME, com::PropertyGet), \
        BoolOption<&AddInOptions::FIELD>(ID, NAME, com::PropertyPut)

template <void (FastFetch::*command)()>
com::Member Command(com::DispId id, const char* name) {
    return {id, name, com::Method, {}, [](Dispatch& self, Args) {
                (Self(self).*command)();
                return Done();
            }};
}

// The index ties an entry to its name in kMarkers, so the order there and the ids in the table
// must change together. Both kinds are allowed, so a marker can be called as a function or read as
// a property.
template <int index>
com::Member Marker(com::DispId id) {
    return {id, kMarkers[index], com::Method | com::PropertyGet, {}, [](Dispatch& self, Args) {
                return CallResult::Value(Self(self).MarkerValue(kMarkers[index]));
            }};
}

// Makes a command that sets a switch to a fixed value. Two of them form a pair, such as LocalBanks
// with true and WebBanks with false on the same option.
template <bool AddInOptions::*field, bool value>
com::Member SwitchCommand(com::DispId id, const char* name) {
    return {id, name, com::Method, {}, [](Dispatch& self, Args) {
                FastFetch& ff = Self(self);
                ff.Switch(ff.opt.*field, value);
                return Done();
            }};
}

}  // namespace

// The table is built at the first call and shared by all add-in objects, so the handlers reach
// their object through self alone.
const MemberTable& FastFetch::Members() const {
    static const MemberTable table(
        kAddInProgId,
        {
            {1,
             "Quorin",
             com::PropertyGet,
             {},
             [](Dispatch& self, Args) {
                 return CallResult::Value(Variant::Object(Self(self).quorin));
             }},
            {1,
             "Quorin",
             com::PropertyPut,
             {{VarType::Variant}},
             [](Dispatch& self, Args a) {
                 const Variant& v = a[0].Target();
                 Self(self).quorin = v.type() == VarType::Object ? v.object() : nullptr;
                 // The flag follows the object: after a put of something else than an object,
                 // CreateQuorin will create a new one.
                 Self(self).quorin_made = Self(self).quorin != nullptr;
                 return Done();
             }},
            {2,
             "Excel",
             com::PropertyGet,
             {},
             [](Dispatch& self, Args) {
                 return CallResult::Value(Variant::Object(Self(self).excel));
             }},
            {2,
             "Excel",
             com::PropertyPut,
             {{VarType::Variant}},
             [](Dispatch& self, Args a) {
                 const Variant& v = a[0].Target();
                 // A value that is not an object arrives as null and so disconnects the host.
                 Self(self).ConnectExcel(v.type() == VarType::Object ? v.object() : nullptr);
                 return Done();
             }},
            TEXT_OPTION(3, "OptionBilling", billing),
            BOOL_OPTION(4, "OptionClear", clear),
            BOOL_OPTION(5, "OptionDates", dates),
            TEXT_OPTION(6, "OptionDateStyle", date_style),
            TEXT_OPTION(7, "OptionDirection", direction),
            TEXT_OPTION(8, "OptionEditor", editor),
            {9,
             "OptionExportDecimals",
             com::PropertyGet,
             {},
             [](Dispatch& self, Args) {
                 return CallResult::Value(I(Self(self).opt.export_decimals));
             }},
            {9,
             "OptionExportDecimals",
             com::PropertyPut,
             {{VarType::I4}},
             [](Dispatch& self, Args a) {
                 Self(self).opt.export_decimals = a[0].Target().int_value();
                 return Done();
             }},
            TEXT_OPTION(10, "OptionExportFile", export_file),
            TEXT_OPTION(11, "OptionFrequency", frequency),
            BOOL_OPTION(12, "OptionFunctions", functions),
            BOOL_OPTION(13, "OptionLabels", labels),
            BOOL_OPTION(14, "OptionLocal", local),
            TEXT_OPTION(15, "OptionLocalBanks", local_banks),
            BOOL_OPTION(16, "OptionMinimize", minimize),
            TEXT_OPTION(17, "OptionMissing", missing),
            BOOL_OPTION(18, "OptionNames", names),
            TEXT_OPTION(19, "OptionNameStyle", name_style),
            TEXT_OPTION(20, "OptionPassword", password),
            TEXT_OPTION(21, "OptionPeriod1", period1),
            TEXT_OPTION(22, "OptionPeriod2", period2),
            TEXT_OPTION(23, "OptionRange", range),
            TEXT_OPTION(24, "OptionStatus", status),
            TEXT_OPTION(25, "OptionTextStyle", text_style),
            BOOL_OPTION(26, "OptionUpdate", update),
            TEXT_OPTION(27, "OptionUser", user),
            BOOL_OPTION(28, "OptionWeb", web),
            TEXT_OPTION(29, "OptionWebBanks", web_banks),
            {30,
             "StatusFail",
             com::PropertyGet,
             {},
             [](Dispatch& self, Args) { return CallResult::Value(I(Self(self).status_fail)); }},
            {30,
             "StatusFail",
             com::PropertyPut,
             {{VarType::I4}},
             [](Dispatch& self, Args a) {
                 Self(self).status_fail = a[0].Target().int_value();
                 return Done();
             }},
            {31,
             "StatusText",
             com::PropertyGet,
             {},
             [](Dispatch& self, Args) { return CallResult::Value(S(Self(self).status_text)); }},
            {31,
             "StatusText",
             com::PropertyPut,
             {{VarType::Str}},
             [](Dispatch& self, Args a) {
                 Self(self).status_text = a[0].Target().text();
                 return Done();
             }},
            {32,
             "About",
             com::Method,
             {},
             [](Dispatch& self, Args) {
                 FastFetch& ff = Self(self);
                 // Drawing is switched on before the dialog, so that the sheet behind it is
                 // repainted.
                 SetProp(ff.excel, "ScreenUpdating", B(true));
                 Do(ff.Dialogs(), "About");
                 return Done();
             }},
            Marker<0>(33),
            Marker<1>(34),
            Marker<2>(35),
            Marker<3>(36),
            Marker<4>(37),
            Marker<5>(38),
            Marker<6>(39),
            Marker<7>(40),
            Marker<8>(41),
            Marker<9>(42),
            Marker<10>(43),
            Marker<11>(44),
            Marker<12>(45),
            Marker<13>(46),
            Marker<14>(47),
            Command<&FastFetch::Build>(48, "Build"),
            Command<&FastFetch::Clear>(49, "Clear"),
            Command<&FastFetch::CloseAddIn>(50, "CloseAddIn"),
            {51,
             "Create",
             com::Method,
             {{VarType::Bool}},
             [](Dispatch& self, Args a) {
                 FastFetch& ff = Self(self);
                 // The edition is set before Build, which names the bar and the submenu by its
                 // title.
                 ff.edition = a[0].Target().bool_value() ? Edition::Web() : Edition::Local();
                 ff.Build();
                 return Done();
             }},
            {52,
             "Destroy",
             com::Method,
             {},
             [](Dispatch& self, Args) {
                 FastFetch& ff = Self(self);
                 // Saves the switches that the constructor reads in the next run, then lets go of
                 // the QUORIN object and the host. Without this call they would not be kept.
                 if (const DispatchPtr m = ff.Methods()) {
                     Do(m, "PutBanksLocal", {B(ff.opt.local)});
                     Do(m, "PutMinimize", {B(ff.opt.minimize)});
                     Do(m, "PutUpdateSheet", {B(ff.opt.update_sheet)});
                     Do(m, "ClearFastFetch");
                     Do(m, "ClearExpressions", {B(true)});
                     Do(m, "ClearExpressions", {B(false)});
                 }
                 ff.quorin = nullptr;
                 ff.quorin_made = false;
                 ff.ConnectExcel(nullptr);
                 return Done();
             }},
            Command<&FastFetch::Edit>(53, "Edit"),
            Command<&FastFetch::Functions>(54, "Functions"),
            Command<&FastFetch::Help>(55, "Help"),
            Command<&FastFetch::Links>(56, "Links"),
            SwitchCommand<&AddInOptions::local, true>(57, "LocalBanks"),
            {59,
             "profile",
             com::Method,
             {},
             [](Dispatch& self, Args) {
                 // The web edition has no profile form.
                 FastFetch& ff = Self(self);
                 if (ff.edition.web) return Done();
                 SetProp(ff.excel, "ScreenUpdating", B(true));
                 ProfileValues profile;
                 profile.excel = ff.excel;
                 profile.update_sheet = ff.opt.update_sheet;
                 ShowQuorinProfileForm(profile);
                 ff.profile_shown = true;
                 return Done();
             }},
            {60,
             "Proxy",
             com::Method,
             {},
             [](Dispatch& self, Args) {
                 FastFetch& ff = Self(self);
                 SetProp(ff.excel, "ScreenUpdating", B(true));
                 Do(ff.Dialogs(), "Proxy");
                 return Done();
             }},
            Command<&FastFetch::Preview>(58, "Preview"),
            Command<&FastFetch::Quick>(61, "Quick"),
            Command<&FastFetch::Status>(62, "Status"),
            Command<&FastFetch::Update>(63, "Update"),
            SwitchCommand<&AddInOptions::local, false>(64, "WebBanks"),
            BOOL_OPTION(65, "OptionUpdateSheet", update_sheet),
            SwitchCommand<&AddInOptions::update_sheet, true>(66, "UpdateSheet"),
            SwitchCommand<&AddInOptions::update_sheet, false>(67, "UpdateSheets"),
            {68,
             "Minimize",
             com::Method,
             {},
             [](Dispatch& self, Args) {
                 FastFetch& ff = Self(self);
                 ff.Switch(ff.opt.minimize, !ff.opt.minimize);
                 return Done();
             }},
            Command<&FastFetch::Convert>(69, "Convert"),
            BOOL_OPTION(70, "OptionIgnore", ignore),
            // The routines the other operations share, reachable for the add-in's own forms.
            {80,
             "SetOption",
             com::Method,
             {{VarType::Str}, {VarType::Str}},
             [](Dispatch& self, Args a) {
                 return CallResult::Value(
                     B(Self(self).SetOption(a[0].Target().text(), a[1].Target().text())));
             }},
            {81,
             "OptionLists",
             com::Method,
             {{VarType::Variant}, {VarType::Variant}},
             [](Dispatch& self, Args a) {
                 std::string keywords, values;
                 Self(self).OptionLists(keywords, values);
                 // Writing through Target puts the lists into the caller's own variables, since
                 // the method itself has no result.
                 a[0].Target() = S(keywords);
                 a[1].Target() = S(values);
                 return Done();
             }},
            Command<&FastFetch::ResetOptions>(82, "ResetOptions"),
            Command<&FastFetch::InitializeWorkbook>(83, "InitializeWorkbook"),
            {84,
             "RunError",
             com::Method,
             {{VarType::Str}},
             [](Dispatch& self, Args a) {
                 Self(self).RunError(a[0].Target().text());
                 return Done();
             }},
            Command<&FastFetch::FinishStatus>(85, "FinishStatus"),
            {86,
             "WriteHeader",
             com::Method,
             {{VarType::Str}},
             [](Dispatch& self, Args a) {
                 Self(self).WriteHeader(a[0].Target().text());
                 return Done();
             }},
            {87,
             "Title",
             com::PropertyGet,
             {},
             [](Dispatch& self, Args) { return CallResult::Value(S(Self(self).edition.title)); }},
            {88,
             "Agent",
             com::PropertyGet,
             {},
             [](Dispatch& self, Args) { return CallResult::Value(S(Self(self).edition.agent)); }},
            Command<&FastFetch::SnapshotValues>(89, "SnapshotValues"),
            {90,
             "SettingsPasses",
             com::Method,
             {{VarType::Bool, true}},
             [](Dispatch& self, Args a) {
                 FastFetch& ff = Self(self);
                 ff.CreateQuorin();
                 // The position is saved before the passes move the active cell, and the QUORIN
                 // object is created before the frequency and period passes need it.
                 ff.SavePosition();
                 ff.BeginPass();
                 // The argument is optional; without it no export is opened.
                 ff.SettingsPasses(!a.empty() && a[0].Target().bool_value());
                 ff.EndPass();
                 ff.RestorePosition();
                 return Done();
             }},
            {91,
             "Parameter",
             com::PropertyGet,
             {{VarType::Str}},
             [](Dispatch& self, Args a) {
                 const QuorinParm* p =
                     Self(self).parameters.Item(std::string_view(a[0].Target().text()));
                 // An unknown parameter gives an empty text and not an error.
                 return CallResult::Value(p ? p->Parm : S(""));
             }},
            {92,
             "MarkerArgument",
             com::Method,
             {{VarType::I4}, {VarType::Str}},
             [](Dispatch& self, Args a) {
                 FastFetch& ff = Self(self);
                 return CallResult::Value(S(ff.MarkerArgument(
                     a[0].Target().int_value(), ff.SubstituteParameters(a[1].Target().text()))));
             }},
        });
    return table;
}

DispatchPtr MakeFastFetch() {
    // The object has to be owned by a shared_ptr from the start, as ConnectExcel calls
    // shared_from_this.
    return std::make_shared<FastFetch>();
}

}  // namespace addin
