// The add-in object through its workbook's double on the spreadsheet host: creation and the
// two editions, the options and their keywords, the command bar, cell menu and keys, the
// status log and the status file, the settings markers read on open, and the fifteen worksheet
// functions as the host recalculates them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "addin/common/general.h"
#include "addin/fastfetch/library.h"
#include "addin/test/workbook_double.h"
#include "lite/password_scrambler.h"
#include "platform/com/registry.h"

namespace addin::test {
namespace {

namespace fs = std::filesystem;
namespace com = quorin::com;
using com::DispatchPtr;
using com::Variant;
using com::VarType;

Variant S(const std::string& s) {
    return Variant::Str(s);
}
Variant I(int i) {
    return Variant::I4(i);
}

// Calls a member and gives back its object. A null object, a failed call or a result of another
// type gives null, so nested calls can be chained: if the inner lookup fails, the outer one passes
// the null on instead of crashing.
DispatchPtr O(const DispatchPtr& o, const std::string& name, std::vector<Variant> args = {}) {
    if (!o) return nullptr;
    const com::CallResult r = o->Call(name, std::move(args));
    return r.ok() && r.value.Target().type() == VarType::Object ? r.value.Target().object()
                                                                : nullptr;
}
std::string T(const DispatchPtr& o, const std::string& name, std::vector<Variant> args = {}) {
    if (!o) return "<none>";
    const com::CallResult r = o->Call(name, std::move(args));
    if (!r.ok()) return "<error " + r.description + ">";
    Variant text;
    if (com::ChangeType(r.value, VarType::Str, text) != com::hr::Ok) return "<type>";
    return text.text();
}
// Reads a member as a whole number. The object must exist; a failed call or a value that does not
// convert gives -99999, which matches none of the numbers the tests expect.
int N(const DispatchPtr& o, const std::string& name, std::vector<Variant> args = {}) {
    const com::CallResult r = o->Call(name, std::move(args));
    Variant i;
    if (!r.ok() || com::ChangeType(r.value, VarType::I4, i) != com::hr::Ok) return -99999;
    return i.int_value();
}

// Gives each test its own folder tree, environment and workbook double. Opening the add-in is a
// separate step, because some tests must put files or environment variables in place first; ff_
// and host_ can be used only after Open has succeeded.
class AddIn : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/quorin-ff-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        for (const char* d : {"config", "run", "work", "home"})
            fs::create_directories(root_ / d);
        // The desktop convention for the runtime folder asks for access by its owner alone, so the
        // mode is replaced rather than added to.
        fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        // Kept so that TearDown can step out of the test's folder again before deleting it.
        saved_cwd_ = fs::current_path();
        fs::current_path(root_ / "work");
        // Settings, scratch files and class registrations are all pointed below root_, so a test
        // neither reads nor changes those of the user who runs it. This has to come before the
        // libraries are registered and the book is opened.
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        setenv("QUORIN_CLASSES", (root_ / "classes.ini").c_str(), 1);
        std::string error;
        ASSERT_TRUE(WorkbookDouble::RegisterLibraries(error)) << error;
    }
    void TearDown() override {
        // The order matters: the book closes while its folders still exist, and the working folder
        // moves out of root_ before the tree is removed.
        book_.Close();
        fs::current_path(saved_cwd_);
        fs::remove_all(root_);
        unsetenv("QUORIN_CLASSES");
    }
    // Starts the local edition by default and the web edition when web is true, then keeps the
    // add-in and the host for the helpers below.
    void Open(bool web = false) {
        std::string error;
        ASSERT_TRUE(book_.Open(web, error)) << error;
        ff_ = book_.addin();
        host_ = book_.host();
    }
    DispatchPtr NewBook() { return O(O(host_, "Workbooks"), "Add"); }
    // Without a sheet name the cell is taken from the sheet that is active at the time of the
    // call, so the last workbook made or opened decides where it lies.
    DispatchPtr Cell(const std::string& address, const std::string& sheet = "") {
        const DispatchPtr s =
            sheet.empty() ? O(host_, "ActiveSheet") : O(host_, "Worksheets", {S(sheet)});
        return O(s, "Range", {S(address)});
    }
    // Also enters plain values: "1995" put as a formula becomes the cell's content, which the
    // period and argument tests use.
    void Formula(const std::string& address, const std::string& formula,
                 const std::string& sheet = "") {
        ASSERT_TRUE(Cell(address, sheet)->Put("Formula", S(formula)).ok()) << address;
    }
    std::string Shown(const std::string& address, const std::string& sheet = "") {
        return T(Cell(address, sheet), "Value");
    }
    // Options are compared as text, so a boolean option reads as "True" or "False" whatever form
    // it was set in.
    std::string Opt(const std::string& name) { return T(ff_, name); }
    // False stands both for a call that failed and for a keyword or value that the add-in refused.
    bool SetOption(const std::string& keyword, const std::string& value) {
        const com::CallResult r = ff_->Call("SetOption", {S(keyword), S(value)});
        return r.ok() && r.value.Target().bool_value();
    }
    // Looks the bar up by the add-in's current title, so it follows the edition. Null means that
    // there is no such bar, which the closing test relies on.
    DispatchPtr Bar() { return O(host_, "CommandBars", {S(T(ff_, "Title"))}); }
    // Takes the entries below the first control of the cell menu, where the add-in puts its title
    // entry. The macros may rebuild that entry, so the tests call this again after each one rather
    // than keep the old result.
    DispatchPtr CellMenu() {
        return O(O(O(host_, "CommandBars", {S("Cell")}), "Controls", {I(1)}), "Controls");
    }
    // Binary mode keeps the \r\n pairs that the log checks compare. A file that does not exist
    // reads as empty text, which lets the waiting loops poll for a file before it has been made.
    static std::string Slurp(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    fs::path root_, saved_cwd_;
    WorkbookDouble book_;
    DispatchPtr ff_, host_;
};

TEST_F(AddIn, CreationGivesTheLocalEditionAndItsDefaults) {
    Open();
    const std::pair<const char*, const char*> defaults[] = {
        {"OptionDates", "True"},
        {"OptionNames", "True"},
        {"OptionLabels", "False"},
        {"OptionDirection", "Across"},
        {"OptionRange", "A1:IV256"},
        {"OptionPeriod1", "1981"},
        {"OptionPeriod2", "1985"},
        {"OptionFrequency", "Annual"},
        {"OptionMissing", "#N/A"},
        {"OptionStatus", "QUORINXLS.txt"},
        {"StatusFail", "0"},
        {"OptionEditor", "Notepad"},
        {"OptionNameStyle", "Bank:Name.Version"},
        {"OptionTextStyle", "None"},
        {"OptionDateStyle", "0"},
        {"OptionExportDecimals", "2"},
        {"Title", "Veltran QUORIN XLS"},
        {"Agent", "QUORINXLS"},
    };
    for (const auto& [name, value] : defaults)
        EXPECT_EQ(Opt(name), value) << name;

    // The web edition's status file comes with the next reset only.
    ASSERT_TRUE(ff_->Call("Create", {Variant::Bool(true)}).ok());
    // Title and agent change as soon as Create runs, while the status file's name stays until the
    // options are reset.
    EXPECT_EQ(Opt("Title"), "Veltran FastFetch XLS");
    EXPECT_EQ(Opt("Agent"), "FASTFETCH2");
    EXPECT_EQ(Opt("OptionStatus"), "QUORINXLS.txt");
    ff_->Call("ResetOptions");
    EXPECT_EQ(Opt("OptionStatus"), "FastFetch.txt");

    // Options set through the interface are stored as given, and a reset brings the defaults.
    ASSERT_TRUE(ff_->Put("OptionDirection", S("Sideways")).ok());
    // The property takes any text. The same value is refused when it comes through SetOption, as
    // the next test shows.
    EXPECT_EQ(Opt("OptionDirection"), "Sideways");
    ff_->Put("OptionFunctions", Variant::Bool(true));
    ff_->Call("ResetOptions");
    EXPECT_EQ(Opt("OptionDirection"), "Across");
    // Showing the functions is a switch that a reset leaves alone: it was put to True before the
    // reset and is still True, while the direction went back to its default.
    EXPECT_EQ(Opt("OptionFunctions"), "True");
}

TEST_F(AddIn, SetOptionByKeyword) {
    Open();
    struct Case {
        const char* keyword;
        const char* value;
        bool ok;
        const char* option;
        const char* expected;
    };
    // The rows run in order on one add-in, so they build on each other. A refused row names an
    // option that must still hold its earlier value: "Sideways" is refused and the direction stays
    // "Down" from the row before, and the unknown "Colour" leaves the range at "A1:Z99". Keywords
    // and values may be shortened, as "dir" with "d" shows.
    const Case cases[] = {
        {"AutoClear", "yes", true, "OptionClear", "True"},
        {"date", "no", true, "OptionDates", "False"},
        {"date style", "5", true, "OptionDateStyle", "5"},
        {"dir", "d", true, "OptionDirection", "Down"},
        {"Direction", "Sideways", false, "OptionDirection", "Down"},
        {"Editor", "vi", true, "OptionEditor", "vi"},
        {"ShowFunctions", "1", true, "OptionFunctions", "True"},
        {"Labels", "on", true, "OptionLabels", "True"},
        {"Minimize", "Y", true, "OptionMinimize", "True"},
        {"Missing", "NA", true, "OptionMissing", "NA"},
        {"n", "maybe", true, "OptionNames", "True"},
        {"Names", "off", true, "OptionNames", "False"},
        {"NameStyle", "name.", true, "OptionNameStyle", "Name.Version"},
        {"NameStyle", "x", false, "OptionNameStyle", "Name.Version"},
        {"Range", "A1:Z99", true, "OptionRange", "A1:Z99"},
        {"TextStyle", "prop", true, "OptionTextStyle", "Proper"},
        {"AutoUpdate", "true", true, "OptionUpdate", "True"},
        {"WebServer", "T", true, "OptionWeb", "True"},
        {"Ignore", "-1", true, "OptionIgnore", "True"},
        {"Colour", "red", false, "OptionRange", "A1:Z99"},
        {"", "x", false, "OptionRange", "A1:Z99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keyword) + "=" + c.value);
        EXPECT_EQ(SetOption(c.keyword, c.value), c.ok);
        EXPECT_EQ(Opt(c.option), c.expected);
    }
    // Both lists come back through reference arguments, so the two variants must outlive the call.
    com::Variant keywords, values;
    ASSERT_TRUE(ff_->Call("OptionLists", {Variant::Ref(keywords), Variant::Ref(values)}).ok());
    EXPECT_EQ(keywords.text(),
              ",AutoClear,AutoUpdate,Dates,DateStyle,Direction,Editor,Ignore,Labels,Minimize,"
              "Missing,Names,NameStyle,Range,ShowFunctions,Status,TextStyle,WebServer");
    // The keyword list starts with a comma, so its first entry is empty: that one and 17 keywords
    // make 18. The values stand in the same order, which puts the one for Direction at place 6.
    EXPECT_EQ(CountArguments(values.text()), 18);
    EXPECT_EQ(GetArgument(1, values.text()), "");
    EXPECT_EQ(GetArgument(2, values.text()), "Yes");
    EXPECT_EQ(GetArgument(6, values.text()), "Down");
}

// Checks which names the status option accepts, first through the interface and then from a marker
// in a workbook, where the file's author and not the user chooses the name.
TEST_F(AddIn, StatusFileStaysInTheScratchFolderAndIsNeverEmptied) {
    Open();
    const fs::path scratch = root_ / "run" / "veltran-tmp";
    // A bare name is made in the scratch folder.
    EXPECT_TRUE(SetOption("Status", "mylog"));
    EXPECT_EQ(Opt("OptionStatus"), (scratch / "mylog.txt").string());
    EXPECT_TRUE(fs::exists(scratch / "mylog.txt"));
    // An existing file keeps its text.
    std::ofstream(scratch / "kept.log") << "earlier run";
    EXPECT_TRUE(SetOption("Status", "kept.log"));
    EXPECT_EQ(Slurp(scratch / "kept.log"), "earlier run");
    // A name with a folder is refused and touches nothing.
    const fs::path profile = root_ / "home" / ".profile";
    std::ofstream(profile) << "export PATH=/usr/bin\n";
    // Four ways of leaving the scratch folder: a full path, a parent folder written with a
    // backslash, a drive prefix, and the parent folder itself. After each refusal the option must
    // still name kept.log.
    for (const std::string& name : {profile.string(), std::string("..\\.profile"),
                                    std::string("c:autoexec.bat"), std::string("..")}) {
        EXPECT_FALSE(SetOption("Status", name)) << name;
        EXPECT_EQ(Opt("OptionStatus"), (scratch / "kept.log").string());
    }
    EXPECT_EQ(Slurp(profile), "export PATH=/usr/bin\n");

    // The same from a workbook's marker, read when the workbook opens.
    NewBook();
    Formula("A2", "=QuorinOption(\"Status\", \"" + profile.string() + "\")");
    const std::string path = (root_ / "work" / "status.xlsx").string();
    ASSERT_TRUE(O(host_, "ActiveSheet")->Call("SaveAs", {S(path)}).ok());
    ASSERT_NE(O(O(host_, "Workbooks"), "Open", {S(path)}), nullptr);
    // The option held kept.log before the workbook was opened. The default name here shows that
    // opening brought the defaults back and that the refused marker then changed nothing.
    EXPECT_EQ(Opt("OptionStatus"), "QUORINXLS.txt");
    EXPECT_NE(Opt("StatusText").find("** Error: Cannot set Status to " + profile.string()),
              std::string::npos);
    EXPECT_EQ(Slurp(profile), "export PATH=/usr/bin\n");
}

// Two editors are set: one in the user's own settings file and one through the option that a
// workbook can reach. Each leaves a different trace, so the test can tell which of them was
// started.
TEST_F(AddIn, StatusShowsTheLogWithTheUsersViewerOnly) {
    Open();
    // The user's viewer records what it was started with.
    const fs::path viewer = root_ / "viewer.sh";
    const fs::path seen = root_ / "seen.txt";
    std::ofstream(viewer) << "#!/bin/sh\necho \"$@\" > '" << seen.string() << "'\n";
    fs::permissions(viewer, fs::perms::owner_all);
    // This is the user's own choice, stored outside any workbook, and the one that FF_Status has
    // to start.
    WriteIniString("Options", "Editor", viewer.string(), "FF.OPT");
    // A workbook's editor is kept as an option but never started.
    const fs::path planted = root_ / "planted";
    ASSERT_TRUE(SetOption("Editor", "touch " + planted.string()));
    ASSERT_TRUE(SetOption("Status", "run"));
    ff_->Put("StatusText", S("line one\r\n"));
    ASSERT_TRUE(book_.RunMacro("FF_Status").ok());
    const fs::path log = root_ / "run" / "veltran-tmp" / "run.txt";
    // The text put in the log already ends with a line break, and the written file carries one
    // more after it.
    EXPECT_EQ(Slurp(log), "line one\r\n\r\n");
    // The viewer's shell makes the file before it writes the line.
    for (int i = 0; i < 1000 && Slurp(seen).find('\n') == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The script echoes its arguments, so this also proves that the viewer got the log's full path
    // and nothing else.
    EXPECT_EQ(Slurp(seen), log.string() + "\n");
    EXPECT_FALSE(fs::exists(planted));
}

TEST_F(AddIn, StatusAndHelpOpenInTheDesktopsViewer) {
    // The desktop's opener, as the user's PATH finds it, records what it was asked to open.
    const fs::path bin = root_ / "bin";
    fs::create_directories(bin);
    const fs::path seen = root_ / "opened.txt";
    // Appends with >>, because this script is run twice in the test and both lines are compared at
    // the end.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\necho \"$@\" >> '" << seen.string() << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH");
    // The folder with the script goes in front of the old PATH, so it is found before an xdg-open
    // installed on the machine.
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    Open();
    // The opener runs as a process of its own, so its output has to be waited for: up to 1000
    // rounds of 10 ms, about ten seconds. Running out of time reports nothing here; the comparison
    // at the end of the test then fails.
    auto wait_lines = [&](std::size_t lines) {
        for (int i = 0; i < 1000; ++i) {
            const std::string text = Slurp(seen);
            if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    // The default status file is a bare name: it is written in the scratch folder.
    ASSERT_TRUE(book_.RunMacro("FF_Status").ok());
    // Waiting for the first line before asking for help fixes the order of the two lines that are
    // compared below.
    wait_lines(1);
    const fs::path log = root_ / "run" / "veltran-tmp" / "QUORINXLS.txt";
    EXPECT_TRUE(fs::exists(log));
    // Help: the HTML page beside the help file found in the working folder.
    std::ofstream(root_ / "work" / "QUORINXLS.chm") << "chm";
    // Both files are present, so the final check shows that the page is opened and not the .chm
    // file.
    std::ofstream(root_ / "work" / "QUORINXLS.html") << "<html></html>";
    ASSERT_TRUE(book_.RunMacro("FF_Help").ok());
    wait_lines(2);
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(Slurp(seen),
              log.string() + "\n" + (root_ / "work" / "QUORINXLS.html").string() + "\n");
}

TEST_F(AddIn, CommandBarCellMenuAndKeys) {
    Open();
    ASSERT_NE(Bar(), nullptr);
    // The bar is already there from opening, so this Build runs over an existing one and must
    // still leave six buttons, not twelve.
    ff_->Call("Build");
    const DispatchPtr controls = O(Bar(), "Controls");
    ASSERT_EQ(N(controls, "Count"), 6);
    const char* captions[] = {"FastFetch", "Update", "Clear", "Preview", "Status", "Help"};
    const int faces[] = {107, 162, 478, 25, 59, 49};
    for (int i = 0; i < 6; ++i) {
        const DispatchPtr b = O(controls, "Item", {I(i + 1)});
        EXPECT_EQ(T(b, "Caption"), captions[i]);
        EXPECT_EQ(N(b, "FaceId"), faces[i]);
        EXPECT_EQ(T(b, "Style"), "3");
    }
    EXPECT_EQ(T(O(controls, "Item", {S("Update")}), "TooltipText"),
              "Update the Functions [Ctrl+Alt+u]");
    EXPECT_EQ(T(O(controls, "Item", {S("Update")}), "OnAction"), "FF_Update");
    // A deleted button comes back; a changed one keeps its change.
    O(controls, "Item", {S("Clear")})->Call("Delete");
    // The face is changed from 49 to 1, a value that the add-in does not use for its buttons, so a
    // Build that set it again would show.
    O(controls, "Item", {S("Help")})->Put("FaceId", I(1));
    ff_->Call("Build");
    EXPECT_EQ(N(controls, "Count"), 6);
    EXPECT_EQ(N(O(controls, "Item", {S("Clear")}), "FaceId"), 478);
    EXPECT_EQ(N(O(controls, "Item", {S("Help")}), "FaceId"), 1);

    // One title entry heads the cell menu, built-in entries after it.
    const DispatchPtr cell_controls = O(O(host_, "CommandBars", {S("Cell")}), "Controls");
    EXPECT_EQ(N(cell_controls, "Count"), 8);
    EXPECT_EQ(T(O(cell_controls, "Item", {I(1)}), "Caption"), "Veltran QUORIN XLS");
    EXPECT_EQ(T(O(cell_controls, "Item", {I(2)}), "BeginGroup"), "True");
    const DispatchPtr menu = CellMenu();
    ASSERT_EQ(N(menu, "Count"), 14);
    EXPECT_EQ(T(O(menu, "Item", {I(14)}), "Caption"), "Close Add-&In");
    auto state = [&](const char* caption) { return N(O(menu, "Item", {S(caption)}), "State"); };
    // Web and local banks are the two sides of one choice: switching one entry on must switch the
    // other off, so both states are read.
    ASSERT_TRUE(book_.RunMacro("FF_WebBanks").ok());
    EXPECT_EQ(N(O(CellMenu(), "Item", {S("Use &Web Databanks")}), "State"), 1);
    EXPECT_EQ(N(O(CellMenu(), "Item", {S("Use &Local QUORIN Banks")}), "State"), 0);
    ASSERT_TRUE(book_.RunMacro("FF_LocalBanks").ok());
    EXPECT_EQ(Opt("OptionLocal"), "True");
    EXPECT_EQ(N(O(CellMenu(), "Item", {S("Use &Local QUORIN Banks")}), "State"), 1);
    (void)state;
    // FF_UpdateSheet and FF_UpdateSheets set the same option in opposite ways, the first to True
    // and the second to False.
    ASSERT_TRUE(book_.RunMacro("FF_UpdateSheet").ok());
    EXPECT_EQ(Opt("OptionUpdateSheet"), "True");
    EXPECT_EQ(N(O(CellMenu(), "Item", {S("Update Cu&rrent Sheet")}), "State"), 1);
    ASSERT_TRUE(book_.RunMacro("FF_UpdateSheets").ok());
    EXPECT_EQ(Opt("OptionUpdateSheet"), "False");
    ASSERT_TRUE(book_.RunMacro("FF_Minimize").ok());
    EXPECT_EQ(Opt("OptionMinimize"), "True");
    EXPECT_EQ(N(O(CellMenu(), "Item", {S("&Minimize Update")}), "State"), 1);
    // Still one title entry after all the rebuilds.
    EXPECT_EQ(N(cell_controls, "Count"), 8);

    // The keys run the workbook's macros: Ctrl+Alt+f switches the functions.
    NewBook();
    EXPECT_EQ(Opt("OptionFunctions"), "False");
    // In the spreadsheet's key notation ^ stands for Ctrl and % for Alt.
    ASSERT_TRUE(host_->Call("PressKey", {S("^%f")}).ok());
    EXPECT_EQ(Opt("OptionFunctions"), "True");
    EXPECT_EQ(N(O(CellMenu(), "Item", {S("Show &Functions")}), "State"), 1);

    // The switches are kept for the next run.
    ff_->Call("Destroy");
    // The stored values follow the last macro run for each switch: FF_LocalBanks came after
    // FF_WebBanks, FF_Minimize ran once, and FF_UpdateSheets came after FF_UpdateSheet.
    EXPECT_TRUE(GetBanksLocal());
    EXPECT_TRUE(GetMinimize());
    EXPECT_FALSE(GetUpdateSheet());
}

TEST_F(AddIn, CloseAddInRemovesBarEntryAndInstallation) {
    Open();
    // Fetched once and kept, so that the installed state can be read before and after the add-in
    // has closed itself.
    const DispatchPtr entry = O(host_, "AddIns", {S("Veltran QUORIN XLS")});
    // A bar removed by hand stops the command at once.
    Bar()->Call("Delete");
    // The macro itself succeeds, but with no bar to be found it leaves both the installation and
    // the cell menu's entry as they were.
    ASSERT_TRUE(book_.RunMacro("FF_CloseAddIn").ok());
    EXPECT_EQ(T(entry, "Installed"), "True");
    EXPECT_EQ(T(O(O(host_, "CommandBars", {S("Cell")}), "Controls", {I(1)}), "Caption"),
              "Veltran QUORIN XLS");
    // Brings the bar back, so that the same command now runs to its end.
    ff_->Call("Build");
    ASSERT_TRUE(book_.RunMacro("FF_CloseAddIn").ok());
    EXPECT_EQ(Bar(), nullptr);
    EXPECT_EQ(T(O(O(host_, "CommandBars", {S("Cell")}), "Controls", {I(1)}), "Caption"), "Cu&t");
    EXPECT_EQ(T(entry, "Installed"), "False");
    // Uninstalling by hand removes the bar too.
    ff_->Call("Build");
    // Closing has already set this to False, so it is put to True first; otherwise the next line
    // would change nothing and there would be no uninstalling to react to.
    entry->Put("Installed", Variant::Bool(true));
    entry->Put("Installed", Variant::Bool(false));
    EXPECT_EQ(Bar(), nullptr);
}

TEST_F(AddIn, StatusLogAndEndOfOperation) {
    Open();
    NewBook();
    ff_->Call("WriteHeader", {S("Update")});
    ff_->Call("RunError", {S("Cannot find Report.xls")});
    ff_->Call("RunError", {S("Cannot open x")});
    ff_->Call("FinishStatus");
    const std::string log = Opt("StatusText");
    // A search from the end limited to position 0 tests for a prefix: the log must open with a
    // blank line and then the workbook's name.
    EXPECT_EQ(log.rfind("\r\nBook", 0), 0u) << log;
    EXPECT_NE(log.find("\r\nUpdate\r\n** Error: Cannot find Report.xls\r\n"), std::string::npos);
    EXPECT_NE(log.find("\r\n\r\n2 errors\r\n\r\n"), std::string::npos);
    EXPECT_EQ(T(host_, "StatusBar"), "2 errors");
    // The status button shows the outcome: face 276 after an operation with errors, and 59, the
    // face it was built with, after one without.
    EXPECT_EQ(N(O(O(Bar(), "Controls"), "Item", {S("Status")}), "FaceId"), 276);
    // The reset clears the error count, so the next FinishStatus reports "Ready" instead of "2
    // errors" again.
    ff_->Call("ResetOptions");
    ff_->Call("FinishStatus");
    EXPECT_EQ(T(host_, "StatusBar"), "Ready");
    EXPECT_EQ(N(O(O(Bar(), "Controls"), "Item", {S("Status")}), "FaceId"), 59);
}

// One pass over two sheets with good, repeated and wrong markers. The wrong ones must be reported
// without keeping the others from being read.
TEST_F(AddIn, SettingsPassesReadEveryKindOfMarker) {
    Open();
    NewBook();
    // A search begins after the range's first cell, so A1 comes last.
    Formula("A2", "=QuorinAssign(\"Start\", \"1990\")");
    // Assigns the same parameter in other capitals. The earlier marker in A2 wins, so "start"
    // reads as 1990, and the repeat is not counted as an error: the total below is 2.
    Formula("A12", "=QuorinAssign(\"START\", \"1700\")");
    Formula("A3", "=QuorinOption(\"Direction\", \"Down\")");
    Formula("A4", "=QuorinOption(\"Colour\", \"red\")");
    Formula("A5", "=QuorinBank(\"BANK1\")");
    // The second argument chooses the list: "yes" puts WEB1 among the web banks, while "no", like
    // leaving it out for BANK1, makes the bank a local one.
    Formula("A6", "=QuorinBank(\"WEB1\", \"yes\")");
    Formula("A7", "=QuorinBank(\"BANK2\", \"no\")");
    // The marker carries the password in scrambled form, made with the same user name that the
    // marker gives; the pass must turn it back into "secret".
    Formula("A8",
            "=QuorinLink(\"ann\", \"" + lite::ProtectPassword("secret", "ann") + "\", \"B7\")");
    Formula("A9", "=QuorinFrequency(\"Quarterly\")");
    Formula("B1", "1995");
    Formula("B2", "2000");
    // The arguments are cell references, so the period has to come out as the cells' values, 1995
    // and 2000, and not as "B1" and "B2".
    Formula("A10", "=QuorinPeriod(B1, B2)");
    Formula("A11", "=QuorinText(\"gross domestic product\", \"Proper\")");
    Formula("C1", "=QuorinComment(\"a, b\")");
    Formula("A1", "=QuorinFrequency(\"Monthly\")", "Sheet2");
    ff_->Call("SettingsPasses");
    EXPECT_EQ(T(ff_, "Parameter", {S("start")}), "1990");
    EXPECT_EQ(Opt("OptionDirection"), "Down");
    EXPECT_EQ(Opt("OptionLocalBanks"), "BANK1,BANK2");
    EXPECT_EQ(Opt("OptionWebBanks"), "WEB1");
    EXPECT_EQ(Opt("OptionUser"), "ann");
    EXPECT_EQ(Opt("OptionPassword"), "secret");
    EXPECT_EQ(Opt("OptionBilling"), "B7");
    EXPECT_EQ(Opt("OptionPeriod1"), "1995");
    EXPECT_EQ(Opt("OptionPeriod2"), "2000");
    // The second frequency marker is reported on its cell; the first one's stays.
    EXPECT_EQ(Opt("OptionFrequency"), "Quarterly");
    const std::string log = Opt("StatusText");
    // A report names the cell in both address styles, then repeats its formula, then gives the
    // error.
    EXPECT_NE(log.find("Sheet1 A4 = R4C1\r\n=QuorinOption(\"Colour\", \"red\")\r\n"
                       "** Error: Cannot set Colour to red\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("** Error: Only one frequency is allowed"), std::string::npos);
    // The two failures are the unknown option in Sheet1 A4 and the second frequency in Sheet2 A1.
    EXPECT_EQ(N(ff_, "StatusFail"), 2);
    // Colours hold red in the lowest byte, so 255 is pure red.
    EXPECT_EQ(N(O(Cell("A4", "Sheet1"), "Font"), "Color"), 255);
    EXPECT_EQ(N(O(Cell("A1", "Sheet2"), "Font"), "Color"), 255);
    // The text marker shows its text once the sheets are calculated again.
    EXPECT_EQ(Shown("A11", "Sheet1"), "Gross Domestic Product");
}

TEST_F(AddIn, ExportMarkerOpensItsFileOnlyOnce) {
    Open();
    NewBook();
    Formula("A2", "=QuorinExport(\"series\", 4)");
    // The argument turns on the export step; the calls without it pass over the export markers.
    ff_->Call("SettingsPasses", {Variant::Bool(true)});
    // The marker gives the name without an ending, and the add-in adds .cmd.
    EXPECT_EQ(Opt("OptionExportFile"), "series.cmd");
    EXPECT_EQ(Opt("OptionExportDecimals"), "4");
    // The file is made in the scratch folder, whole when the pass ends.
    EXPECT_TRUE(fs::exists(ScratchFilePath("series.cmd")));
    EXPECT_FALSE(fs::exists(root_ / "work" / "series.cmd"));
    EXPECT_EQ(N(ff_, "StatusFail"), 0);
    // Without the export step (every operation but an update) the marker is left alone.
    Formula("A3", "=QuorinExport(\"other\")");
    ff_->Call("ResetOptions");
    ff_->Call("SettingsPasses");
    EXPECT_EQ(Opt("OptionExportFile"), "");
    ff_->Call("SettingsPasses", {Variant::Bool(true)});
    // Both markers are now on the sheet. A2 is met first and takes the export, so A3 is the one
    // reported and its file is never made.
    EXPECT_NE(Opt("StatusText").find("** Error: Only one Export is allowed"), std::string::npos);
    EXPECT_FALSE(fs::exists(ScratchFilePath("other.cmd")));
}

TEST_F(AddIn, MarkerArgumentsFromTextsNumbersCellsAndParameters) {
    Open();
    NewBook();
    Formula("A2", "=QuorinAssign(\"A\", \"x\")");
    Formula("A3", "=QuorinAssign(\"AB\", \"y\")");
    Formula("B1", "GDP");
    Formula("B2", "CPI");
    ff_->Call("SettingsPasses");
    struct Case {
        int n;
        const char* text;
        const char* expected;
    };
    // A comma inside quotes does not split, and the blanks around the text are dropped, so " a,b "
    // gives a,b. A range gives its cells joined by commas, and an unquoted word that is no cell
    // gives nothing. In "#AB" the parameter A, assigned before AB, is the one replaced: #A becomes
    // x and the B stays, giving xB. An unknown parameter keeps its text.
    const Case cases[] = {
        {1, "\" a,b \", 2", "a,b"},      {2, "\" a,b \", 2", "2"}, {1, "TRUE", "TRUE"},
        {1, "false", "false"},           {1, "B1", "GDP"},         {1, "B1:B2", "GDP,CPI"},
        {1, "Sheet1!B2", "CPI"},         {1, "GDP", ""},           {1, "\"#AB\"", "xB"},
        {1, "\"#nothing\"", "#nothing"}, {2, "1,,3", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(T(ff_, "MarkerArgument", {I(c.n), S(c.text)}), c.expected);
    }
}

TEST_F(AddIn, WorksheetFunctionsShowTheirValues) {
    Open();
    NewBook();
    // The order fixes the rows used below: QuorinData is fourth and lands in D4, QuorinPeriod is
    // thirteenth and lands in D13. A name added in between would shift those addresses.
    const char* markers[] = {
        "QuorinAssign", "QuorinBank",     "QuorinComment",    "QuorinData",      "QuorinDates",
        "QuorinExport", "QuorinFindDate", "QuorinFindDetail", "QuorinFrequency", "QuorinLink",
        "QuorinNames",  "QuorinOption",   "QuorinPeriod",     "QuorinRun",       "QuorinText"};
    int row = 1;
    for (const char* m : markers) {
        Formula("D" + std::to_string(row++), std::string("=") + m + "(\"x\")");
    }
    // Markers that show a value show their own formula until a value is recorded; the
    // settings markers show nothing.
    row = 1;
    for (const char* m : markers) {
        const std::string formula = std::string("=") + m + "(\"x\")";
        // These five are the markers that show a value; the other ten must read as empty.
        const bool value = std::string(m) == "QuorinData" || std::string(m) == "QuorinDates" ||
                           std::string(m) == "QuorinFindDetail" ||
                           std::string(m) == "QuorinNames" || std::string(m) == "QuorinText";
        EXPECT_EQ(Shown("D" + std::to_string(row++)), value ? formula : "") << m;
    }
    // Show Functions: every marker shows its formula, and back.
    ASSERT_TRUE(book_.RunMacro("FF_Functions").ok());
    // QuorinPeriod stands for the settings markers here: it is empty by default, so it shows the
    // switch going on and off again.
    EXPECT_EQ(Shown("D13"), "=QuorinPeriod(\"x\")");
    ASSERT_TRUE(book_.RunMacro("FF_Functions").ok());
    EXPECT_EQ(Shown("D13"), "");
    EXPECT_EQ(Shown("D4"), "=QuorinData(\"x\")");

    // In the web edition only the data marker is the add-in's.
    ff_->Call("Create", {Variant::Bool(true)});
    // Makes the cells work out their values again under the new edition before they are read.
    host_->Call("Calculate");
    // The period marker now shows its formula although Show Functions is off, because this edition
    // does not handle it.
    EXPECT_EQ(Shown("D13"), "=QuorinPeriod(\"x\")");
    EXPECT_EQ(Shown("D4"), "=QuorinData(\"x\")");
}

TEST_F(AddIn, TheWebEditionReadsNoSettingsMarkers) {
    Open(true);
    EXPECT_EQ(Opt("Title"), "Veltran FastFetch XLS");
    ASSERT_NE(Bar(), nullptr);
    EXPECT_EQ(T(O(O(host_, "CommandBars", {S("Cell")}), "Controls", {I(1)}), "Caption"),
              "Veltran FastFetch XLS");
    NewBook();
    Formula("A2", "=QuorinOption(\"Direction\", \"Down\")");
    Formula("A3", "=QuorinBank(\"BANK1\")");
    ff_->Call("SettingsPasses");
    // The marker asks for "Down", so the default here means that the pass did not read it.
    EXPECT_EQ(Opt("OptionDirection"), "Across");
    EXPECT_EQ(Opt("OptionLocalBanks"), "");
    EXPECT_EQ(Shown("A2"), "=QuorinOption(\"Direction\", \"Down\")");
    // A new workbook is marked as saved, so that closing it asks nothing.
    const DispatchPtr fresh = NewBook();
    EXPECT_EQ(T(fresh, "Saved"), "True");
}

TEST_F(AddIn, LinksPointAtTheInstalledAddIn) {
    Open();
    NewBook();
    Formula("A1", "=QuorinComment(\"no link\")");
    ASSERT_TRUE(book_.RunMacro("FF_Links").ok());
    EXPECT_EQ(T(Cell("A1"), "Formula"), "=QuorinComment(\"no link\")");
    // Only the link in front of the data marker is to be replaced, by the installed add-in's path.
    // The link to another workbook's function in A3 has to survive unchanged.
    Formula("A2", "='/old/place/FF.XLA'!QuorinData(\"x\")");
    Formula("A3", "='/elsewhere/Other.xls'!Total(1)");
    ASSERT_TRUE(book_.RunMacro("FF_Links").ok());
    EXPECT_EQ(T(Cell("A2"), "Formula"), "='/OPT/ADDIN/QUORINXLS.XLA'!QuorinData(\"x\")");
    EXPECT_EQ(T(Cell("A3"), "Formula"), "='/elsewhere/Other.xls'!Total(1)");
}

TEST_F(AddIn, OpeningAWorkbookReadsItsSettingsButNotAnAddIn) {
    Open();
    const DispatchPtr book = NewBook();
    Formula("A1", "=QuorinOption(\"Direction\", \"Down\")");
    Formula("A2", "=QuorinAssign(\"P\", \"7\")");
    Formula("A3", "=QuorinText(\"shown\")");
    const std::string path = (root_ / "work" / "markers.xlsx").string();
    const DispatchPtr sheet = O(host_, "ActiveSheet");
    com::CallResult saved = sheet->Call("SaveAs", {S(path)});
    ASSERT_TRUE(saved.ok()) << saved.description;
    const std::string addin_path = (root_ / "work" / "other.xla").string();
    // The same sheet is saved a second time under the add-in's file ending, so both files hold the
    // same markers and only the kind of file can explain a different result.
    saved = sheet->Call("SaveAs", {S(addin_path)});
    ASSERT_TRUE(saved.ok()) << saved.description;
    book->Call("Close");
    // Clears what the earlier steps may have set, so that a "Down" further on can come only from
    // opening a file.
    ff_->Call("ResetOptions");

    ASSERT_TRUE(O(host_, "Workbooks")->Call("Open", {S(addin_path)}).ok());
    EXPECT_EQ(Opt("OptionDirection"), "Across");
    const DispatchPtr opened = O(O(host_, "Workbooks"), "Open", {S(path)});
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(Opt("OptionDirection"), "Down");
    // The marker assigned "P"; looking it up as "p" shows again that the case of a parameter's
    // name does not matter.
    EXPECT_EQ(T(ff_, "Parameter", {S("p")}), "7");
    // Reading the settings must not leave the workbook looking changed, or closing it would ask
    // the user to save.
    EXPECT_EQ(T(opened, "Saved"), "True");
    // A run of QuorinRun holds the events off.
}

}  // namespace
}  // namespace addin::test
