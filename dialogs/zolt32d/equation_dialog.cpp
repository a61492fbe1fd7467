// DoEquation: states one equation, saves it to the engine, fits it, retrieves a stored one for
// editing and shows its actual, predicted and residual values; DoEqnCompare shows those values
// for the engine's current equation.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs/zolt32d/client_utils.h"
#include "dialogs/zolt32d/command_bridge.h"
#include "dialogs/zolt32d/dialog_utils.h"
#include "dialogs/zolt32d/engine_dialogs.h"
#include "dialogs/zolt32d/form_parts.h"
#include "dialogs/zolt32d/zolt32d.h"
#include "platform/ui/grid.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::dialogs {

namespace {

// Drives a modal form of three tabbed pages that mirrors one engine equation. Save gathers the
// fields into engine command lines and runs them with their output going to the last page; Fit
// takes the same path with fitting_ set for the length of the call. Retrieve goes the other way:
// the engine dumps a description into its own folder, and that file is copied to a private local
// one, parsed and spread over the fields. The residual display works from the engine's current
// equation instead of the form, which lets DoEqnCompare share it without opening the dialog.
constexpr int HelpContext = 1700;
constexpr ui::Color Blue = 0xFF0000;  // 0xBBGGRR
// Save and Retrieve walk rows 0 to 14 of the grid, so the grid, both loops and the terms of
// equation_description have to agree on this number.
constexpr int TermRows = 15;
// The engine writes the description into its working folder under this name.
constexpr const char* EngineDumpFile = "DUMP.TMP";

// The values 0, 1 and 2 are tab positions and must keep the order of the captions given to
// pages_->tabs.
enum page : int { DependentPage, IndependentPage, OutputPage };

// Empty means that the call failed or that no equation is current. The size is narrowed to 16 bits
// for the engine, so it must not pass 32767.
std::string CurrentEquation(ConnectType& session, int size) {
    std::vector<char> text(static_cast<std::size_t>(size), '\0');
    if (GetAssign(&session, "CURRENT EQUATION NAME", static_cast<std::int16_t>(size),
                  text.data()) != 0)
        return {};
    std::string name = TrimBlanks(text.data());
    // The engine's word for no current equation; the match is exact and in lower case.
    return name == "null" ? std::string() : name;
}

// A private copy of the engine's description file, under a name no other dialog shares; the
// copy goes when the object ends.
class DescriptionCopy {
  public:
    // Any failure leaves path_ empty, which Retrieve tests before it asks for the file.
    DescriptionCopy() {
        std::string folder;
        if (!TempFolder(folder)) return;
        // mkstemp needs the six X's at the end and overwrites them in place. The name is joined
        // straight to the folder, so the folder must end in its separator.
        std::string pattern = folder + "eqdumpXXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) return;
        ::close(fd);
        // Set once the file exists, so the destructor removes nothing this object did not create.
        // The descriptor is already closed; the transfer later writes by path.
        path_ = pattern;
    }
    ~DescriptionCopy() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    // Two objects with one path would let the first to end delete the file under the other.
    DescriptionCopy(const DescriptionCopy&) = delete;
    DescriptionCopy& operator=(const DescriptionCopy&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The three versions of an equation's fit in REPLACE mode, then the grid with them.
bool ShowResiduals(ConnectType& session, const std::string& name, bool blanks) {
    const std::string e = BareObjectName(name);
    if (e.empty()) return false;
    // ACTUAL is rebuilt as PREDICT plus RESIDUAL and must exist before the grid is asked for it.
    // With e = EQ1 the first form gives "EQ1.ACTUAL = EQ1.PREDICT + EQ1.RESIDUAL;"; the second
    // differs in its blanks alone.
    const std::string command = blanks ? "SERIES <DATABANK MODIFY REPLACE> " + e +
                                             ".ACTUAL = " + e + ".PREDICT + " + e + ".RESIDUAL;"
                                       : "SERIES <DATABANK MODIFY REPLACE> " + e + ".ACTUAL=" + e +
                                             ".PREDICT+" + e + ".RESIDUAL;";
    if (RunDialogWords(session, command) != 0) return false;
    const std::string series = e + ".ACTUAL," + e + ".PREDICT," + e + ".RESIDUAL";
    // The result is not looked at: true from here means that the command ran and the grid was
    // asked for.
    DoSeries(&session, series.c_str());
    return true;
}

// The button handlers capture this, so the object must outlive the form's showing. Run is good for
// one call, because ShowWithHelp unloads the form that form_ refers to.
class EquationDialog : paged_dialog {
  public:
    explicit EquationDialog(ConnectType& session)
        : paged_dialog(NewDialog(EquationForm, "Equation", 8400, 5400, session.Style != 0)),
          session_(session) {
        ui::Form& f = form_;
        f.font.bold = true;
        f.help_context_id = HelpContext;
        // Must be set before the Design methods, which pass pages_ as the container of their
        // controls.
        pages_ = &AddControl<ui::TabStrip>(f, ui::ControlKind::TabStrip, "tabPages",
                                           {120, 120, 6600, 4800});
        pages_->tabs = {"&Dependent", "&Independent", "&Output"};
        pages_->events.Click = [this] { PageTurned(); };
        DesignDependent(f);
        DesignIndependent(f);
        DesignOutput(f);
        const auto button = [&f](const char* name, const char* caption, int top) -> auto& {
            return AddButton(f, name, caption, {6960, top, 1200, 375});
        };
        auto& fit = button("btnFit", "&Fit", 480);
        fit.tool_tip_text = "Save Equation and Fit";
        // Save reads fitting_ twice, for the command lines and for its closing message. Clearing
        // it afterwards keeps a later plain Save from fitting.
        fit.events.Click = [this] {
            fitting_ = true;
            Save();
            fitting_ = false;
        };
        auto& save = button("btnSave", "&Save", 960);
        save.tool_tip_text = "Save Equation";
        save.events.Click = [this] { Save(); };
        button("btnReset", "&Reset", 1440).events.Click = [this] { Reset(); };
        button("btnHelp", "&Help", 1920).events.Click = [] { ui::ShowHelp(HelpContext); };
        auto& close = button("btnClose", "&Close", 2400);
        close.SetCancel(true);
        close.events.Click = [this] { CloseWith(form_, ""); };
    }

    // Offers the engine's current equation by name but does not load it; the fields stay blank
    // until Retrieve is pressed.
    void Run() {
        const std::string name = CurrentEquation(session_, 127);
        Description().caption = name.empty() ? "Enter an equation" : "Retrieve the equation";
        if (!name.empty()) Edit("txtName").SetText(name);
        Check("chkConstant").SetValue(1);
        Check("chkSeasonal").SetValue(0);
        form_.Get("pnlDescription").caption.clear();
        Grid().SetRow(0);
        pages_->SetTab(DependentPage);
        // Called directly so that the default button suits the first page, whether or not SetTab
        // raises Click.
        PageTurned();
        ShowWithHelp(form_, HelpFilePath("ZOLTLIB"));
    }

  private:
    ui::Grid& Grid() { return form_.Get<ui::Grid>("RHS"); }
    ui::Label& Description() { return form_.Get<ui::Label>("lblDescription"); }
    // The label sits 30 twips below the top of its box, so a box at 600 has its label at 630. The
    // box is returned, the label is not.
    ui::TextBox& Field(const char* label, const char* caption, const char* name, int top,
                       int page) {
        On(AddLabel(form_, label, caption, {240, top + 30, 1500, 255}, pages_), page);
        return On(AddEdit(form_, name, 127, {1800, top, 3000, 315}, pages_), page);
    }
    ui::CommandButton& PageButton(const char* name, const char* caption, place at, int page,
                                  const char* hint = "") {
        auto& b = On(AddButton(form_, name, caption, at, pages_), page);
        b.tool_tip_text = hint;
        return b;
    }

    void DesignDependent(ui::Form& f) {
        Field("lblName", "&Equation Name:", "txtName", 600, DependentPage);
        PageButton("btnIndexEquations", "Inde&x...", {4920, 570, 1300, 375}, DependentPage,
                   "Index Equations")
            .events.Click = [this] { IndexEquation(); };
        Field("lblLabel", "&Label:", "txtLabel", 1020, DependentPage);
        Field("lblDependent", "Dependen&t:", "txtDependent", 1440, DependentPage);
        Field("lblNormalize", "&Normalize:", "txtNormalize", 1860, DependentPage);
        auto& panel = On(AddControl<ui::Control>(f, ui::ControlKind::Panel3D, "pnlDescription",
                                                 {240, 2400, 4560, 1080}, "", pages_),
                         DependentPage);
        // Lies inside the panel with 120 twips at each side and 180 above and below: 4560 - 240 =
        // 4320 wide, 1080 - 360 = 720 high.
        auto& text = On(AddLabel(f, "lblDescription", "Index", {360, 2580, 4320, 720}, pages_),
                        DependentPage);
        text.alignment = 2;
        text.fore_color = Blue;
        text.font.bold = true;
        (void)panel;
        PageButton("btnPeriod", "&Period...", {4920, 2400, 1300, 375}, DependentPage, "Set Period")
            .events.Click = [this] { DoSetPeriod(&session_); };
        PageButton("btnRetrieve", "Retrie&ve", {4920, 2880, 1300, 375}, DependentPage,
                   "Retrieve Equation")
            .events.Click = [this] { Retrieve(); };
    }

    void DesignIndependent(ui::Form& f) {
        auto& grid = On(AddControl<ui::Grid>(f, ui::ControlKind::Grid, "RHS",
                                             {240, 600, 3600, 3900}, "", pages_),
                        IndependentPage);
        // With no heading row or column, cell (r, 0) is term r, which Save, Retrieve and
        // IndexSeries rely on.
        grid.SetFixedRows(0);
        grid.SetFixedCols(0);
        grid.SetCols(1);
        grid.SetRows(TermRows);
        grid.SetColWidth(0, 3300);
        grid.editable = true;
        auto& constant = On(AddControl<ui::CheckBox>(f, ui::ControlKind::CheckBox, "chkConstant",
                                                     {4080, 600, 2000, 315}, "C&onstant", pages_),
                            IndependentPage);
        constant.SetValue(1);
        On(AddControl<ui::CheckBox>(f, ui::ControlKind::CheckBox, "chkSeasonal",
                                    {4080, 990, 2000, 315}, "S&easonal", pages_),
           IndependentPage);
        On(AddLabel(f, "lblAR", "&AR:", {4080, 1440, 600, 255}, pages_), IndependentPage);
        On(AddEdit(f, "txtAR", 15, {4800, 1410, 1200, 315}, pages_), IndependentPage);
        On(AddLabel(f, "lblMA", "&MA:", {4080, 1860, 600, 255}, pages_), IndependentPage);
        On(AddEdit(f, "txtMA", 15, {4800, 1830, 1200, 315}, pages_), IndependentPage);
        PageButton("btnIndexSeries", "Inde&x...", {4080, 2400, 1300, 375}, IndependentPage,
                   "Index Series")
            .events.Click = [this] { IndexSeries(); };
    }

    void DesignOutput(ui::Form& f) {
        auto& output = On(AddMemo(f, "Output", {240, 600, 6120, 3600}, pages_), OutputPage);
        output.font.name = "Courier";
        output.font.bold = false;
        PageButton("btnResiduals", "R&esiduals...", {240, 4320, 1500, 375}, OutputPage)
            .events.Click = [this] { Residuals(); };
    }

    // Enter retrieves on the first page alone. Elsewhere there is no default button, so Enter
    // among the terms cannot load a stored equation over what was typed.
    void PageTurned() {
        auto& retrieve = form_.Get<ui::CommandButton>("btnRetrieve");
        form_.SetDefaultButton(pages_->tab() == DependentPage ? &retrieve : nullptr);
    }

    // Returns one picked name, or empty on cancel or failure. DoIndex copies the type without a
    // size, so a type passed here must fit kind with its closing zero: 15 characters at most,
    // where "Equation" takes 8.
    std::string IndexOne(std::int16_t mode, const char* type) {
        char names[128] = {};
        char kind[16] = {};
        std::int16_t count = 0;
        if (DoIndex(&session_, mode, 0, type, 127, names, kind, &count) != 0) return {};
        return TrimBlanks(names);
    }
    void IndexEquation() {
        // Mode 3 gives bank:name.version, so the pick stays exact whichever bank it came from.
        const std::string name = IndexOne(3, "Equation");
        if (name.empty()) return;
        Edit("txtName").SetText(name);
        form_.SetFocus(Edit("txtName"));
    }
    void IndexSeries() {
        // Mode 0 gives the bare name, which replaces the term in the grid's current row.
        const std::string name = IndexOne(0, "Series");
        if (name.empty()) return;
        Grid().SetTextMatrix(Grid().row(), 0, name);
    }

    // Hands back the trimmed name. When it is blank, the page is turned before the focus moves,
    // since the name box is on the first page.
    bool NameGiven(std::string& name) {
        name = TrimBlanks(Edit("txtName").text());
        if (!name.empty()) return true;
        InfoBox(session_.Style != 0, "Enter an equation name.");
        pages_->SetTab(DependentPage);
        form_.SetFocus(Edit("txtName"));
        return false;
    }

    void Retrieve() {
        std::string name;
        if (!NameGiven(name)) return;
        const bool style = session_.Style != 0;
        const auto not_found = [this, style] {
            InfoBox(style, "Equation not found.");
            form_.SetFocus(Edit("txtName"));
        };
        // The setting is named: a lone word after SET EQUATION may be one of its options.
        if (RunDialogWords(session_, "Set Equation Name " + name + ";" + " DUMP WQUORIN EQUATION " +
                                         name + " " + EngineDumpFile + ";") != 0) {
            // Both commands went in one string, so a dump may exist even though the call failed.
            EraseServerFile(&session_, EngineDumpFile);
            not_found();
            return;
        }
        // Lives to the end of the method, so the local file is there for ReadAllText and goes on
        // every return below.
        DescriptionCopy copy;
        const bool fetched = !copy.path().empty() &&
                             GetServerFile(&session_, copy.path().c_str(), EngineDumpFile, 1) == 0;
        // Done before the test of fetched, so the engine's folder is cleared on either outcome.
        EraseServerFile(&session_, EngineDumpFile);
        if (!fetched) {
            not_found();
            return;
        }
        equation_description d;
        // The fields are touched only after a good parse; a failed one leaves the form as the user
        // had it.
        if (!ReadEquationDescription(ReadAllText(copy.path()), d)) {
            InfoBox(style, "Error reading equation.");
            return;
        }
        Edit("txtName").SetText(d.name);
        Edit("txtLabel").SetText(d.label);
        Edit("txtDependent").SetText(d.dependent);
        Edit("txtNormalize").SetText(d.normalize);
        Edit("txtAR").SetText(d.ar);
        Edit("txtMA").SetText(d.ma);
        Check("chkConstant").SetValue(d.constant ? 1 : 0);
        Check("chkSeasonal").SetValue(d.seasonal ? 1 : 0);
        for (int r = 0; r < TermRows; ++r)
            Grid().SetTextMatrix(r, 0, d.terms[static_cast<std::size_t>(r)]);
        Description().caption = d.description;
    }

    // A file that cannot be opened reads as empty text. A 5000-byte file comes in as 4096 and then
    // 904 bytes, and the next read of 0 ends the loop.
    static std::string ReadAllText(const std::string& path) {
        std::string text;
        if (FILE* in = std::fopen(path.c_str(), "rb")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
                text.append(buffer, n);
            std::fclose(in);
        }
        return text;
    }

    // Passes on 15 terms, blank rows included, and leaves it to EquationLines to make commands of
    // them.
    void Save() {
        std::string name;
        if (!NameGiven(name)) return;
        equation_fields fields;
        fields.name = name;
        fields.label = Edit("txtLabel").text();
        fields.dependent = Edit("txtDependent").text();
        fields.normalize = Edit("txtNormalize").text();
        fields.ar = Edit("txtAR").text();
        fields.ma = Edit("txtMA").text();
        fields.constant = Check("chkConstant").value() != 0;
        fields.seasonal = Check("chkSeasonal").value() != 0;
        for (int r = 0; r < TermRows; ++r)
            fields.terms.push_back(Grid().TextMatrix(r, 0));
        // Turned before the commands run, so that their output lands on the page in view.
        pages_->SetTab(OutputPage);
        PageTurned();
        auto& output = Edit("Output");
        output.SetText("");
        // Success is 1 here, unlike RunDialogWords and GetServerFile, where it is 0.
        const bool ok =
            RunCommandList(session_, EquationEngineLines(EquationLines(fields, fitting_)),
                           output) == 1;
        // No message box on failure: the user is left on the Output page with whatever the run
        // wrote there.
        if (!ok) return;
        if (fitting_)
            Description().caption.clear();
        else
            InfoBox(session_.Style != 0, "Equation saved.");
    }

    // Goes by the engine's current equation, not the name box, so a name typed but not yet saved
    // or retrieved has no effect.
    void Residuals() {
        const std::string name = CurrentEquation(session_, 254);
        if (name.empty() || !ShowResiduals(session_, name, true))
            InfoBox(session_.Style != 0, "Cannot show residuals.");
    }

    // Clears the form alone; nothing is sent to the engine, and the two check boxes keep their
    // state.
    void Reset() {
        for (const char* box :
             {"txtName", "txtLabel", "txtDependent", "txtNormalize", "txtAR", "txtMA", "Output"})
            Edit(box).SetText("");
        form_.Get("pnlDescription").caption.clear();
        Description().caption.clear();
        for (int r = 0; r < TermRows; ++r)
            Grid().SetTextMatrix(r, 0, "");
        // Back to the first term, where the next series picked from the index will go.
        Grid().SetRow(0);
    }

    ConnectType& session_;
    bool fitting_ = false;
};

}  // namespace

}  // namespace quorin::dialogs

using namespace quorin::dialogs;

// Returns 0 for a null session and after any use of the dialog, so the result does not tell
// whether an equation was saved.
extern "C" std::int16_t DoEquation(ConnectType* session) {
    if (session == nullptr) return 0;
    EquationDialog dialog(*session);
    dialog.Run();
    return 0;
}

// Returns 0 once the series command has worked and the grid was asked for, and 1 for a null
// session, no current equation or a failed command. The null case shows no message, as the style
// comes from the session.
extern "C" std::int16_t DoEqnCompare(ConnectType* session) {
    if (session == nullptr) return 1;
    const std::string name = CurrentEquation(*session, 254);
    if (!name.empty() && ShowResiduals(*session, name, false)) return 0;
    InfoBox(session->Style != 0, "Cannot compare equation.");
    return 1;
}
