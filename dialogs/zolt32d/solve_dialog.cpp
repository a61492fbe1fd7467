// DoSolve: solves the engine's current model with the options read from the engine and
// changed by the user; DoSolCompare: the solution of one endogenous variable beside its
// baseline in the series grid.
#include <string>
#include <vector>

#include "client/srv_dialog_words.h"
#include "dialogs/zolt32d/command_bridge.h"
#include "dialogs/zolt32d/dialog_utils.h"
#include "dialogs/zolt32d/engine_dialogs.h"
#include "dialogs/zolt32d/form_parts.h"
#include "dialogs/zolt32d/series_grid.h"
#include "dialogs/zolt32d/zolt32d.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::dialogs {

namespace {

// Builds two modal forms in code over an engine session. The solve form fills its pages from the
// current model name and the engine's ";"-separated options record, takes a snapshot of the
// fields, and turns the choices into command lines whose output appears on its last page. The
// compare form lists endogenous variables and passes the chosen one, with a function, to the
// series grid. The field tables drive reading, remembering and restoring alike, and the snapshot
// is indexed by table position, so those steps must walk the tables in the same order.
constexpr int SolveHelp = 1900;
constexpr int CompareHelp = 1800;
constexpr std::size_t OptionFieldSize = 255;

// The values are tab positions and must follow the order of the captions given to pages_->tabs:
// OutputPage is 4, the fifth tab. Both SetTab and On rely on this.
enum page : int { ModelPage, OptionsPage, VersionsPage, ConvergencePage, OutputPage };

// The edits and their fields of the options record.
struct edit_field {
    const char* box;
    int field;
};
// An entry's place here, not its field number, is its slot in reset_edits_. The seven entries take
// slots 0 to 6, and the model name follows in slot 7.
constexpr edit_field EditFields[] = {{"txtOmega", 2},    {"txtLimit", 3},     {"txtFloor", 4},
                                     {"txtAbsolute", 8}, {"txtSolution", 15}, {"txtAddFactor", 16},
                                     {"txtBaseline", 17}};
// Describes a control whose field holds a small number from 0 to high; fallback is passed to
// ReadOptionField along with that range. For the drop lists the number is used directly as the
// list index.
struct list_field {
    const char* box;
    int field, high, fallback;
};
// Each high must be the last index of the matching list. cboAccuracy has the items 0 to 8, so its
// high is 8 and its fallback 2 selects "2"; cboContinue has No and Yes, so its high is 1.
constexpr list_field ListFields[] = {{"cboType", 0, 2, 0},
                                     {"cboContinue", 5, 1, 0},
                                     {"cboAccuracy", 6, 8, 2},
                                     {"cboInterval", 13, 2, 2},
                                     {"cboOutput", 14, 2, 2}};
constexpr list_field CheckFields[] = {{"chkAdjust", 10, 1, 0},
                                      {"chkFeedback", 11, 1, 0},
                                      {"chkExoSave", 12, 1, 0},
                                      {"chkUseActual", 18, 1, 0}};

// Asks the engine for one value and trims it. The ok flag separates a failed query from an empty
// answer, as both return an empty string. The size is narrowed to 16 bits for the call, so it must
// not exceed 32767.
std::string Assigned(ConnectType& session, const char* query, int size, bool& ok) {
    std::vector<char> text(static_cast<std::size_t>(size), '\0');
    ok = GetAssign(&session, query, static_cast<std::int16_t>(size), text.data()) == 0;
    return ok ? TrimBlanks(text.data()) : std::string();
}

// The constructor builds the controls, and Run fills them and shows the form. The click handlers
// capture this, so the object must stay alive while the form is shown; the session is held by
// reference and must outlive it too.
class SolveDialog : paged_dialog {
  public:
    explicit SolveDialog(ConnectType& session)
        : paged_dialog(NewDialog(SolveForm, "Solve", 8400, 5400, session.Style != 0)),
          session_(session) {
        ui::Form& f = form_;
        f.font.bold = true;
        f.help_context_id = SolveHelp;
        // Must be set before DesignPages, which places the controls of each page inside this
        // strip.
        pages_ = &AddControl<ui::TabStrip>(f, ui::ControlKind::TabStrip, "tabPages",
                                           {120, 120, 6600, 4800});
        pages_->tabs = {"&Model", "O&ptions", "&Versions", "Co&nvergence", "&Output"};
        DesignPages(f);
        const auto button = [&f](const char* name, const char* caption, int top) -> auto& {
            return AddButton(f, name, caption, {6960, top, 1200, 375});
        };
        auto& solve = button("btnSolve", "&Solve", 480);
        solve.SetDefault(true);
        solve.events.Click = [this] { Solve(); };
        button("btnReset", "&Reset", 960).events.Click = [this] { Reset(); };
        button("btnHelp", "&Help", 1440).events.Click = [] { ui::ShowHelp(SolveHelp); };
        auto& close = button("btnClose", "&Close", 1920);
        close.SetCancel(true);
        close.events.Click = [this] { CloseWith(form_, ""); };
    }

    void Run() {
        ui::SetHelpFile(HelpFilePath("ZOLTLIB"));
        pages_->SetTab(ModelPage);
        bool ok = false;
        const std::string model = Assigned(session_, "Current Model Name", 254, ok);
        // The answer "null" stands for no current model, so the box is left empty rather than
        // showing that word.
        if (ok && model != "null") Edit("txtModel").SetText(model);
        std::string record;
        // If the options cannot be read, the controls keep the state they were built with.
        if (EngineOptions(session_, "Solve", record)) ReadRecord(record);
        // Has to come after the fields are filled and before the form is shown: Reset and Value
        // index the remembered vectors, which are empty until this runs.
        Remember();
        form_.Show(true);
        // Show(true) returns when the form is done with, and a form that is merely hidden by then
        // still has to be unloaded.
        if (form_.loaded()) ui::App().Unload(form_);
        ui::SetHelpFile("");
    }

  private:
    ui::TextBox& Field(const char* label, const char* caption, const char* name, int limit,
                       place at, int page) {
        On(AddLabel(form_, label, caption, {240, at.top + 30, 1800, 255}, pages_), page);
        return On(AddEdit(form_, name, limit, at, pages_), page);
    }
    ui::ComboBox& DropList(const char* label, const char* caption, const char* name, int top,
                           int page, const std::vector<std::string>& items) {
        On(AddLabel(form_, label, caption, {240, top + 30, 1800, 255}, pages_), page);
        auto& list = On(AddControl<ui::ComboBox>(form_, ui::ControlKind::ComboBox, name,
                                                 {2160, top, 1800, 315}, "", pages_),
                        page);
        list.style = 2;
        for (const std::string& item : items)
            list.AddItem(item);
        return list;
    }
    ui::CheckBox& Box(const char* name, const char* caption, int top, int page) {
        return On(AddControl<ui::CheckBox>(form_, ui::ControlKind::CheckBox, name,
                                           {240, top, 3600, 315}, caption, pages_),
                  page);
    }

    void DesignPages(ui::Form& f) {
        Field("lblModel", "Mo&del Name:", "txtModel", 128, {2160, 600, 3000, 315}, ModelPage);
        On(AddButton(f, "btnIndex", "&Index...", {2160, 1080, 1300, 375}, pages_), ModelPage)
            .events.Click = [this] { Index(); };
        On(AddButton(f, "btnPeriod", "P&eriod...", {3600, 1080, 1300, 375}, pages_), ModelPage)
            .events.Click = [this] { DoSetPeriod(&session_); };

        const auto items = [](const auto& texts) {
            return std::vector<std::string>(std::begin(texts), std::end(texts));
        };
        DropList("lblType", "Solution &Type:", "cboType", 600, OptionsPage, items(SolutionTypes));
        DropList("lblInterval", "P&eriod Control:", "cboInterval", 1020, OptionsPage,
                 items(PeriodControls));
        DropList("lblOutput", "O&utput:", "cboOutput", 1440, OptionsPage, items(OutputLevels));
        Box("chkAdjust", "Use Add &Factors", 1920, OptionsPage);
        Box("chkFeedback", "Calculate A&dd Factors", 2280, OptionsPage);
        Box("chkExoSave", "Save Exo&genous", 2640, OptionsPage);
        Box("chkUseActual", "E&xclude Existing Endogenous", 3000, OptionsPage);
        // This box is in none of the field tables, so neither the options record nor Reset changes
        // it.
        Box("chkSaveOptions", "S&ave Options", 3360, OptionsPage);

        Field("lblSolution", "Sol&ution:", "txtSolution", 15, {2160, 600, 1800, 315}, VersionsPage);
        Field("lblBaseline", "&Baseline:", "txtBaseline", 15, {2160, 1020, 1800, 315},
              VersionsPage);
        Field("lblAddFactor", "&Add Factor:", "txtAddFactor", 15, {2160, 1440, 1800, 315},
              VersionsPage);

        Field("lblFloor", "&Floor:", "txtFloor", 15, {2160, 600, 1800, 315}, ConvergencePage);
        Field("lblLimit", "&Limit:", "txtLimit", 15, {2160, 1020, 1800, 315}, ConvergencePage);
        Field("lblOmega", "Ome&ga:", "txtOmega", 15, {2160, 1440, 1800, 315}, ConvergencePage);
        Field("lblAbsolute", "&Absolute:", "txtAbsolute", 15, {2160, 1860, 1800, 315},
              ConvergencePage);
        // The items run from 0 upwards, so an item's index equals the accuracy it names and the
        // record's number can select it directly.
        std::vector<std::string> digits;
        for (int d = 0; d <= 8; ++d)
            digits.push_back(std::to_string(d));
        DropList("lblAccuracy", "Acc&uracy:", "cboAccuracy", 2280, ConvergencePage, digits);
        DropList("lblContinue", "Continu&e:", "cboContinue", 2700, ConvergencePage, {"No", "Yes"});

        auto& output = On(AddMemo(f, "txtOutput", {240, 600, 6120, 4080}, pages_), OutputPage);
        // A fixed-width font keeps columns in the engine's output aligned.
        output.font.name = "Courier New";
        output.font.bold = false;
    }

    // Walks the three tables and moves each numbered field of the record into its control. List
    // and check values go through ReadOptionField with their range and fallback; edits take the
    // trimmed text of the field as it is.
    void ReadRecord(const std::string& record) {
        for (const list_field& l : ListFields)
            List(l.box).SetListIndex(ReadOptionField(l.field, 0, l.high, record, l.fallback));
        for (const list_field& c : CheckFields)
            Check(c.box).SetValue(ReadOptionField(c.field, 0, 1, record, c.fallback));
        for (const edit_field& e : EditFields) {
            std::string field;
            SplitField(e.field, record, OptionFieldSize, ';', field);
            Edit(e.box).SetText(TrimBlanks(field));
        }
    }

    void Remember() {
        // Cleared first because a solve that saves its options calls this again, and the slots
        // must keep matching the table positions.
        reset_edits_.clear();
        reset_lists_.clear();
        reset_checks_.clear();
        for (const edit_field& e : EditFields)
            reset_edits_.push_back(Edit(e.box).text());
        reset_edits_.push_back(Edit("txtModel").text());
        for (const list_field& l : ListFields)
            reset_lists_.push_back(List(l.box).list_index());
        for (const list_field& c : CheckFields)
            reset_checks_.push_back(Check(c.box).value());
    }

    void Reset() {
        Edit("txtOutput").SetText("");
        std::size_t i = 0;
        for (const edit_field& e : EditFields)
            Edit(e.box).SetText(reset_edits_[i++]);
        // After the loop i is 7, the slot where Remember put the model name behind the table's
        // edits.
        Edit("txtModel").SetText(reset_edits_[i]);
        i = 0;
        for (const list_field& l : ListFields)
            List(l.box).SetListIndex(reset_lists_[i++]);
        i = 0;
        for (const list_field& c : CheckFields)
            Check(c.box).SetValue(reset_checks_[i++]);
    }

    // The edit's trimmed text; an empty one gets its remembered value back.
    std::string Value(const char* box) {
        // Text of blanks only counts as empty and is replaced as well.
        std::string text = TrimBlanks(Edit(box).text());
        if (!text.empty()) return text;
        std::size_t i = 0;
        for (const edit_field& e : EditFields) {
            if (std::string(e.box) == box) break;
            ++i;
        }
        // A box outside the table leaves i at 7, which is the model name's slot. The check keeps
        // that name from being returned for another field.
        if (i < std::size(EditFields)) {
            // The restored text is also written to the edit, so the form shows what the solve
            // used. An emptied txtLimit, for example, is at position 1 and gets reset_edits_[1]
            // back; if that is blank too, the result stays empty.
            text = TrimBlanks(reset_edits_[i]);
            Edit(box).SetText(text);
        }
        return text;
    }
    // Returns the text of the selected item, or an empty string when nothing is selected (index
    // -1).
    std::string Chosen(const char* box) {
        const ui::ComboBox& list = List(box);
        const int i = list.list_index();
        return i >= 0 && i < list.list_count() ? list.List(i) : std::string();
    }

    void Solve() {
        // Read without Value, so an emptied model name is asked for and not silently filled in
        // from the snapshot.
        const std::string model = TrimBlanks(Edit("txtModel").text());
        if (model.empty()) {
            InfoBox(session_.Style != 0, "Enter the model name.");
            pages_->SetTab(ModelPage);
            form_.SetFocus(Edit("txtModel"));
            return;
        }
        solve_choices c;
        c.type = Chosen("cboType");
        // Collecting the edits can change the form, since Value puts remembered text back into
        // empty boxes.
        c.omega = Value("txtOmega");
        c.limit = Value("txtLimit");
        c.floor = Value("txtFloor");
        c.continue_text = Chosen("cboContinue");
        c.accuracy = Chosen("cboAccuracy");
        c.absolute = Value("txtAbsolute");
        c.adjust = Check("chkAdjust").value() != 0;
        c.feedback = Check("chkFeedback").value() != 0;
        c.exo_save = Check("chkExoSave").value() != 0;
        c.interval = Chosen("cboInterval");
        c.commentary = Chosen("cboOutput");
        c.solution = Value("txtSolution");
        c.add_factor = Value("txtAddFactor");
        c.baseline = Value("txtBaseline");
        c.use_actual = Check("chkUseActual").value() != 0;
        const bool save = Check("chkSaveOptions").value() != 0;
        std::vector<std::string> lines = SolveLines(model, c, save);
        for (std::string& line : lines)
            line = client::ApplyDialogWords(line);
        // The output page is brought up and cleared before the commands run, so it holds the
        // output of this solve alone.
        pages_->SetTab(OutputPage);
        auto& output = Edit("txtOutput");
        output.SetText("");
        // The commands run whether or not the options are saved. Only a run that returns 1 with
        // saving ticked moves the snapshot, so Reset then goes back to the saved choices; after
        // any other solve it still returns to the earlier ones.
        if (RunCommandList(session_, lines, output) == 1 && save) Remember();
    }

    void Index() {
        char names[128] = {};
        char kind[16] = {};
        // The limit of 127 passed to DoIndex is one less than the buffer, leaving room for the
        // closing zero. A nonzero result leaves the model name untouched.
        std::int16_t count = 0;
        if (DoIndex(&session_, 3, 0, "Model", 127, names, kind, &count) != 0) return;
        Edit("txtModel").SetText(TrimBlanks(names));
    }

    ConnectType& session_;
    // Parallel to EditFields, ListFields and CheckFields by position, with the model name as one
    // extra edit at the end.
    std::vector<std::string> reset_edits_;
    std::vector<int> reset_lists_;
    std::vector<int> reset_checks_;
};

// Reads the solution and baseline names once, in the constructor, and uses them for each
// comparison made while the form is open. The form stays up after a comparison, so several can be
// made in turn.
class CompareDialog {
  public:
    CompareDialog(ConnectType& session, const std::vector<std::string>& names)
        : session_(session),
          form_(NewDialog(CompareForm, "Compare Solution", 7200, 4200, session.Style != 0)) {
        ui::Form& f = form_;
        f.font.bold = true;
        f.help_context_id = CompareHelp;
        AddLabel(f, "lblEndogenous", "&Endogenous:", {240, 120, 2400, 255});
        auto& names_box = AddControl<ui::ListBox>(f, ui::ControlKind::ListBox, "lstEndogenous",
                                                  {240, 420, 2100, 3000});
        // Compare takes the name back from the list, so the text cut to 126 characters here is
        // also the one used for the comparison.
        for (const std::string& n : names)
            names_box.AddItem(n.substr(0, 126));
        if (names_box.list_count() > 0) names_box.SetListIndex(0);
        names_box.events.DblClick = [this] { Compare(); };
        AddLabel(f, "lblFunction", "&Function:", {2460, 120, 3000, 255});
        auto& functions = AddControl<ui::ListBox>(f, ui::ControlKind::ListBox, "lstFunction",
                                                  {2460, 420, 3000, 3000});
        // Only the caption at position 11 is replaced. The positions must stay those of
        // SeriesFunctionItems, because Compare passes the list index on as the function.
        for (std::size_t p = 0; p < SeriesFunctionItems.size(); ++p)
            functions.AddItem(p == 11 ? "Round to nearest integer" : SeriesFunctionItems[p]);
        functions.SetListIndex(0);
        auto& compare = AddButton(f, "btnCompare", "C&ompare...", {5640, 420, 1300, 375});
        compare.SetDefault(true);
        compare.events.Click = [this] { Compare(); };
        auto& close = AddButton(f, "btnClose", "&Close", {5640, 900, 1300, 375});
        close.SetCancel(true);
        close.events.Click = [this] { CloseWith(form_, ""); };
        AddButton(f, "btnHelp", "&Help", {5640, 1380, 1300, 375}).events.Click = [] {
            ui::ShowHelp(CompareHelp);
        };
        bool ok = false;
        baseline_ = Assigned(session, "Current Solve Baseline", 127, ok);
        solution_ = Assigned(session, "Current Solve Solution", 127, ok);
        // Here ok holds the outcome of the solution query, the later of the two; if it failed,
        // this fixed name is used.
        if (!ok) solution_ = "SOLUTION";
    }

    void Run() {
        ui::SetHelpFile(HelpFilePath("ZOLTLIB"));
        form_.Show(true);
        if (form_.loaded()) ui::App().Unload(form_);
        ui::SetHelpFile("");
    }

  private:
    void Compare() {
        const auto& names = form_.Get<ui::ListBox>("lstEndogenous");
        if (names.list_count() == 0) return;
        // With no selection the first variable is compared; the list is known not to be empty at
        // this point.
        const int chosen = names.list_index() >= 0 ? names.list_index() : 0;
        const int function = form_.Get<ui::ListBox>("lstFunction").list_index();
        const compare_request r =
            SolutionComparison(names.List(chosen), solution_, baseline_, function);
        // The pointers refer to strings inside r, which lives until this call has returned.
        DoEditSeries(&session_, r.series.c_str(), r.names.c_str(), r.caption.c_str(), 0);
    }

    ConnectType& session_;
    ui::Form& form_;
    std::string baseline_, solution_;
};

}  // namespace

}  // namespace quorin::dialogs

using namespace quorin::dialogs;

extern "C" std::int16_t DoSolve(ConnectType* session) {
    // Without a session there is nothing to show, and the result is 0 just as after a completed
    // dialog.
    if (session == nullptr) return 0;
    SolveDialog dialog(*session);
    dialog.Run();
    return 0;
}

extern "C" std::int16_t DoSolCompare(ConnectType* session) {
    if (session == nullptr) return 1;
    bool ok = false;
    const std::string model = Assigned(*session, "Current Model Name", 127, ok);
    std::vector<std::string> names;
    // A failed query, an empty answer and the answer "null" are all treated as no current model,
    // leaving names empty.
    if (ok && !model.empty() && model != "null") {
        const std::string list = BareObjectName(model) + ".ENDOGENOUS";
        // A large buffer for long lists whose size still fits the 16-bit argument of GetList.
        std::vector<char> text(32000, '\0');
        std::int16_t count = 0;
        if (GetList(session, list.c_str(), 32000, text.data(), &count) == 0 && count > 0)
            for (const std::string& item : SeriesItems(text.data()))
                if (std::string n = TrimBlanks(item); !n.empty()) names.push_back(n);
    }
    // Having no model, a failed GetList and a list of blank items all end here, so CompareDialog
    // is opened only with at least one name.
    if (names.empty()) {
        InfoBox(session->Style != 0, "Cannot compare solution.");
        return 1;
    }
    CompareDialog dialog(*session, names);
    dialog.Run();
    return 0;
}
