// uigallery: a form for each kind of control, described as text and loaded into the forms run
// time. "--dump" prints every form with all its properties (or only the forms named after it);
// "--list" names them. "--screenshot DIR" shows each through the Qt backend and saves the
// window as DIR/FORM.png.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/form_description.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

namespace {

using namespace quorin::ui;

// One entry of the gallery. The name is what the command line selects, the key for registering and
// loading, and the stem of the picture's file name. Fill compares form names with the same
// strings, so renaming an entry means changing Fill as well.
struct gallery_form_type {
    const char* name;
    const char* description;
};

// The order here is the order of the output. The descriptions are raw strings, so \t and \r\n in
// them reach the description reader as a backslash and a letter, not as control characters. A
// closing parenthesis directly followed by a double quote would end a raw string early.
const gallery_form_type Gallery[] = {
    {"galButtons", R"(Form galButtons
    Caption = Buttons
Begin CommandButton btnOK
    Left = 120
    Top = 120
    Caption = &OK
    Default = True
Begin CommandButton btnCancel
    Left = 120
    Top = 600
    Caption = Cancel
    Cancel = True
Begin SSCommand cmd3D
    Left = 1560
    Top = 120
    Width = 1800
    Caption = 3-D &Command
Begin SSRibbon gpbOpen
    Left = 1560
    Top = 600
    ToolTipText = Open a bank
)"},
    {"galText", R"(Form galText
    Caption = Text and labels
Begin Label lblName
    Left = 120
    Top = 120
    Caption = &Name:
Begin TextBox txtName
    Left = 120
    Top = 420
    Width = 2400
    Text = WORK
    MaxLength = 8
Begin TextBox txtPassword
    Left = 120
    Top = 900
    Width = 2400
    PasswordChar = *
Begin TextBox txtNotes
    Left = 120
    Top = 1380
    Width = 2400
    Height = 900
    MultiLine = True
    Text = one\r\ntwo
Begin TextBox txtLink
    Left = 120
    Top = 2400
    Width = 2400
    LinkTopic = WQUORIN|Series
    LinkItem = GridData
)"},
    {"galChoices", R"(Form galChoices
    Caption = Choices
Begin CheckBox chkSave
    Left = 120
    Top = 120
    Width = 1800
    Caption = &Save
    Value = 1
Begin SSCheck chk3D
    Left = 120
    Top = 540
    Width = 2400
    Caption = Append Object&s
Begin Frame fraWeek
    Left = 120
    Top = 1000
    Width = 2000
    Height = 1200
    Caption = Week ends on
Begin OptionButton optDay(0) In fraWeek
    Left = 120
    Top = 300
    Caption = Sunday
Begin OptionButton optDay(1) In fraWeek
    Left = 120
    Top = 700
    Caption = Friday
    Value = True
Begin SSFrame fraSyntax
    Left = 2280
    Top = 1000
    Width = 2000
    Height = 1200
    Caption = Syntax
Begin SSOption optArg(0) In fraSyntax
    Left = 120
    Top = 300
    Caption = &Ignore
    Value = True
Begin SSOption optArg(1) In fraSyntax
    Left = 120
    Top = 700
    Caption = &Abort
)"},
    {"galLists", R"(Form galLists
    Caption = Lists
Begin ListBox lstSingle
    Left = 120
    Top = 120
    Width = 1800
    Height = 1200
    List = GDP\tCPI\tM1
    ListIndex = 1
Begin ListBox lstExtended
    Left = 2100
    Top = 120
    Width = 1800
    Height = 1200
    MultiSelect = 2
    Sorted = True
    List = c\ta\tb
Begin ComboBox cmbScroll
    Left = 120
    Top = 1500
    Width = 1800
    Height = 315
    Style = 2
    List = Partial\tNone\tFull
    ListIndex = 0
Begin ComboBox cmbHold
    Left = 2100
    Top = 1500
    Width = 1800
    Height = 315
    Text = 60
)"},
    {"galPanels", R"(Form galPanels
    Caption = Panels and tabs
Begin SSPanel pnlStatus
    Left = 120
    Top = 2700
    Width = 4400
    Height = 375
    Caption = Ready
    BevelOuter = 1
Begin SSTab tabOpen
    Left = 120
    Top = 120
    Width = 2800
    Height = 1800
    Tabs = Banks\tDatabase
Begin SpinButton spnDecimals
    Left = 3100
    Top = 120
    Width = 255
    Height = 500
Begin HScrollBar hsbMissing
    Left = 120
    Top = 2100
    Width = 2800
    Height = 255
    Max = 99
    LargeChange = 10
Begin VScrollBar vsbRows
    Left = 3500
    Top = 120
    Width = 255
    Height = 1800
)"},
    {"galTree", R"(Form galTree
    Caption = Tree
Begin TreeView tvwParts
    Left = 120
    Top = 120
    Width = 3000
    Height = 2400
)"},
    {"galPictures", R"(Form galPictures
    Caption = Pictures and timers
Begin PictureBox picLogo
    Left = 120
    Top = 120
    Width = 1200
    Height = 1200
Begin Timer tmrLogo
    Interval = 5000
)"},
    {"galFolders", R"(Form galFolders
    Caption = Select Path
Begin DriveListBox drvDrive
    Left = 120
    Top = 120
    Width = 3000
    Height = 315
Begin DirListBox dirPath
    Left = 120
    Top = 600
    Width = 3000
    Height = 2000
)"},
    {"galMenus", R"(Form galMenus
    Caption = Menus
Begin Menu mnuFile
    Caption = &File
Begin Menu mnuOpen
    Caption = &Open...
    Parent = mnuFile
    Shortcut = ^O
Begin Menu mnuAuto
    Caption = &Auto Start
    Parent = mnuFile
    Checked = True
Begin Menu mnuRecent(0)
    Caption = -
    Parent = mnuFile
)"},
    {"galGrids", R"(Form galGrids
    Caption = Grids
Begin Grid grdMatrix
    Left = 120
    Top = 120
    Width = 3600
    Height = 1300
    Rows = 4
    Cols = 3
Begin vaSpread sprdSeries
    Left = 120
    Top = 1550
    Width = 4400
    Height = 1400
    MaxCols = 3
    MaxRows = 4
    ColsFrozen = 1
    Col = 2
    Row = 1
    CellType = 10
    TypeCheckText = On
)"},
};

// Adds contents that three of the descriptions do not give: tree nodes, picture pixels and spread
// cells. It runs after loading and before the dump or screenshot, so both show the filled
// controls. Other forms pass through unchanged.
void Fill(Form& form) {
    if (form.name() == "galTree") {
        auto& tree = form.Get<TreeView>("tvwParts");
        // The second node names "g1", the key of the first, as its parent, so the first has to be
        // added before it.
        tree.AddNode("", "g1", "Graph 1");
        tree.AddNode("g1", "g1.title", "Title");
    }
    if (form.name() == "galPictures") {
        std::vector<std::uint32_t> pixels(16 * 16);
        // Draws a diagonal: in rows of 16, each step of 17 goes one row down and one column right.
        // Indexes 0, 17, 34 and so on up to 255 are coloured, 16 of the 256 pixels.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = (i % 17 == 0) ? 0xff0000u : 0xffffffu;
        form.Get<PictureBox>("picLogo").SetPixels(16, 16, pixels);
    }
    // The block spans columns 1 to 3 and rows 1 to 2, matching the two lines of three
    // tab-separated fields. The last two of the spread's four rows get no text. Unlike in the
    // descriptions, the escapes here are real tabs and line ends.
    if (form.name() == "galGrids")
        form.Get<Spread>("sprdSeries")
            .SetBlockText(1, 1, 3, 2, "1997Q1\t1.5\t1\r\n1997Q2\t2.5\t0\r\n");
}

}  // namespace

int main(int argc, char** argv) {
    // The argc tests come first so that argv[1] is not read when it is absent. A screenshot needs
    // three arguments, so leaving out the directory leads to the usage text and status 2.
    bool dump = argc >= 2 && std::strcmp(argv[1], "--dump") == 0;
    bool list = argc >= 2 && std::strcmp(argv[1], "--list") == 0;
    bool shots = argc >= 3 && std::strcmp(argv[1], "--screenshot") == 0;
    if (!dump && !list && !shots) {
        std::fprintf(stderr,
                     "usage: uigallery --list | --dump [FORM...] | --screenshot DIR [FORM...]\n");
        return 2;
    }
    // Form names start after the option, or after the directory for screenshots: in "--screenshot
    // out galText" the first name is argv[3].
    int first_name = shots ? 3 : 2;
    std::string dir = shots ? argv[2] : "";
    std::unique_ptr<UiDriver> driver;
    std::unique_ptr<QtBackend> qt;
    if (shots) {
        // Without a display the windows are drawn offscreen.
        if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The overload with an error code does not throw, and its result is not examined. If the
        // directory could not be made, saving the pictures fails further down and sets the exit
        // status.
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        // Qt chooses its platform when its application object is created, so the environment
        // variable has to be set before this point.
        qt = std::make_unique<QtBackend>();
        App().Reset();
        App().SetBackend(qt.get());
    } else {
        // The pointer is declared outside the branch so that the driver lives until main returns,
        // through all the loading and dumping below.
        driver = std::make_unique<UiDriver>();
    }
    // The whole table is registered before the first form is loaded, whatever names were asked
    // for.
    for (const auto& g : Gallery)
        App().RegisterForm(g.name, DesignFromText(g.description));
    // Becomes 1 on the first failure and stays so; the remaining forms are still handled.
    int status = 0;
    for (const auto& g : Gallery) {
        // Without names argc equals first_name, as for a plain "--dump" where both are 2, and each
        // form is wanted. With names, the output still follows the table, not the command line.
        bool wanted = argc <= first_name;
        for (int i = first_name; i < argc; ++i)
            wanted = wanted || std::strcmp(argv[i], g.name) == 0;
        if (!wanted) continue;
        // Listing stops here, before LoadForm, so it prints names without creating a form.
        if (list) {
            std::printf("%s\n", g.name);
            continue;
        }
        // The try block lies inside the loop so that an error in one form is reported and the next
        // form still gets its turn.
        try {
            Form& form = App().LoadForm(g.name);
            Fill(form);
            if (shots) {
                form.Show();
                // Showing a window only queues part of its work; the pending events are handled
                // here so that the window is drawn before its picture is taken.
                App().DoEvents();
                std::string path = dir + "/" + g.name + ".png";
                if (qt->Screenshot(form, path)) {
                    std::printf("%s\n", path.c_str());
                } else {
                    std::fprintf(stderr, "uigallery: cannot save %s\n", path.c_str());
                    status = 1;
                }
                // Closes this window before the next form is shown. The reference form must not be
                // used after this line.
                App().Unload(form);
                continue;
            }
            std::fputs(DumpForm(form).c_str(), stdout);
        } catch (const UiError& e) {
            std::fprintf(stderr, "uigallery: %s\n", e.what());
            status = 1;
        }
    }
    // The order matters: forms are unloaded while their backend is still attached, and only then
    // is it detached. App was given a plain pointer, and qt is destroyed when main returns, so App
    // must not keep that pointer. This also clears forms left loaded when an error skipped the
    // Unload above.
    if (qt) {
        App().UnloadAll();
        App().SetBackend(nullptr);
        App().Reset();
    }
    return status;
}
