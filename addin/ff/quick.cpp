// The add-in object's commands on the active cell: Quick opens the data dialog on the cell's
// data marker (or a new one), fetches the request into a block at the cell and stores it as one
// or several QuorinData formulas; Edit hands any other marker to the formula edit form.
#include "addin/ff/fast_fetch_object.h"
#include "addin/ff/quorin_edit_form.h"
#include "lite/password_scrambler.h"

namespace addin {

namespace {

constexpr std::size_t kPieceLimit = 247;    // characters of a stored series list
constexpr std::size_t kFormulaLimit = 256;  // a longer formula is not written before the fetch
constexpr std::int32_t kErrorColour = 255;  // RGB(255, 0, 0)
constexpr std::int32_t kNormalColour = 0;

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Joins with bare commas: "A" and "B" give "A,B", and no items give an empty text.
std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items)
        out += (out.empty() ? "" : ",") + item;
    return out;
}

}  // namespace

// Writes the current request as a marker with 14 quoted arguments. Empty fields are written too,
// as "", because an argument is known only by its place. The password goes in scrambled with the
// user.
std::string FastFetch::BuildDataFormula() {
    const DataRequest& r = request;
    const std::string fields[] = {
        r.series_list, r.frequency, r.start, r.end,
        r.local_banks, r.web_banks, r.user,  lite::ProtectPassword(r.password, r.user),
        r.billing,     r.names,     r.dates, r.labels,
        r.direction,   r.date_style};
    std::string out = "=QuorinData(";
    for (std::size_t i = 0; i < std::size(fields); ++i)
        out += (i ? ", " : "") + Quoted(fields[i]);
    return out + ")";
}

// Cell, sheet, row and column change together here. NextBlockCell counts from the stored row and
// column, so setting current_cell alone would send the next block to the wrong place.
void FastFetch::SetCurrentCell(const DispatchPtr& cell) {
    current_cell = cell;
    current_sheet = Obj(cell, "Worksheet");
    current_row = Int(cell, "Row");
    current_column = Int(cell, "Column");
}

// Moves past the block of the current request, down when series run across and otherwise to the
// right. Three series with dates, across from row 5, take four rows, so the next cell is in row 9
// of the same column. Without such a cell the position stays as it was.
bool FastFetch::NextBlockCell() {
    const int items = CountArguments(request.series_list) + (show_dates ? 1 : 0);
    const int row = current_row + (across ? items : 0);
    const int column = current_column + (across ? 0 : items);
    const DispatchPtr next = SheetCell(row, column);
    if (!next) return false;
    SetCurrentCell(next);
    return true;
}

bool FastFetch::WriteDataFormula() {
    // The shown value is read before the formula replaces it, and is then recorded with that
    // formula. With both dates and names the corner of the block is blank, so an empty text is
    // recorded instead.
    const CallResult shown = Do(current_cell, "Value");
    const Variant value = show_dates && show_names ? S("")
                          : shown.ok()             ? shown.value.Target()
                                                   : S("");
    const std::string formula = BuildDataFormula();
    if (!SetProp(current_cell, "Formula", S(formula))) return false;
    formula_values.Add(formula, value);
    return true;
}

// Cuts the series list into pieces of at most 247 characters, commas included, and stores each at
// the cell where its series begin in the fetched block. With three items of 100 characters, the
// first two make 201; the third would make 302, so it starts a new piece. An item too long by
// itself ends the split with false.
bool FastFetch::SplitDataFormula() {
    const std::string list = request.series_list;
    std::string piece;
    const int count = CountArguments(list);
    for (int i = 1; i <= count; ++i) {
        const std::string item = GetArgument(i, list);
        if (item.size() > kPieceLimit) return false;
        if (!piece.empty() && item.size() + piece.size() + 1 > kPieceLimit) {
            // Both calls below read the list from the request: one writes this piece, the other
            // steps over exactly its series.
            request.series_list = piece;
            if (!WriteDataFormula() || !NextBlockCell()) {
                request.series_list = list;
                return false;
            }
            piece = item;
            // The dates belong to the first piece only. They are switched off after NextBlockCell,
            // which still had to count the date line; later pieces start directly at a series.
            request.dates = "No";
            show_dates = false;
        } else {
            piece += (piece.empty() ? "" : ",") + item;
        }
    }
    // The last piece has no successor, so it is written without moving on. A list that fits the
    // limit comes straight here as a single formula.
    request.series_list = piece;
    const bool written = WriteDataFormula();
    request.series_list = list;
    return written;
}

// The split moves the current cell and turns dates off, so both are put back afterwards.
// FetchByFrequency needs this: it steps from the start of the whole block and fetches the next
// group with its dates. The error text also lands in the first cell this way.
bool FastFetch::SaveDataFormula() {
    const DispatchPtr cell = current_cell;
    const std::string dates = request.dates;
    const bool with_dates = show_dates;
    const bool ok = SplitDataFormula();
    SetCurrentCell(cell);
    request.dates = dates;
    show_dates = with_dates;
    if (!ok) CellError(current_cell, "Cannot save the Excel formula");
    return ok;
}

bool FastFetch::BeginFetch(const std::string& formula) {
    ParseDataArguments(ArgumentText(formula));
    SetCurrentCell(Obj(excel, "ActiveCell"));
    // A formula of 255 characters is still written here; one of 256 waits for SaveDataFormula,
    // which can split it.
    if (formula.size() < kFormulaLimit) SetProp(current_cell, "Formula", S(formula));
    const DispatchPtr font = Obj(current_cell, "Font");
    // Only the error red is reset, so a font colour chosen by the user stays.
    if (Int(font, "Color") == kErrorColour) SetProp(font, "Color", I(kNormalColour));
    return current_cell != nullptr;
}

bool FastFetch::FetchFormula(const std::string& formula, bool save) {
    if (!BeginFetch(formula) || !FetchData()) return false;
    if (show_dates && show_names) SetProp(current_cell, "Value", S(""));
    return !save || SaveDataFormula();
}

// Serves the frequency "*". Neighbouring items of equal frequency form one block, and the blocks
// follow each other from the active cell. Annual A and B, quarterly C and annual D give three
// blocks, A with B, then C, then D, since the order of the list is kept.
bool FastFetch::FetchByFrequency(const std::string& formula, bool save) {
    if (!BeginFetch(formula) || request.expressions.empty()) return false;
    ResetQuorin();
    if (!OpenBanks()) return false;
    Do(quorin, "remoteIndexSeries",
       {S(Text(quorin, "listSeries", {S(Joined(request.expressions))}))});
    const int count = CountArguments(request.series_list);
    std::vector<std::pair<int, std::string>> items;  // frequency code, item
    // All items are checked before the first block is fetched, so an unknown series or a Convert
    // item stops the command before it writes any data.
    for (int i = 1; i <= count; ++i) {
        // Items count from 1 and expressions from 0; the two lists must match item for item.
        const std::string& expression = request.expressions[static_cast<std::size_t>(i - 1)];
        if (IsConvertItem(expression)) {
            CellError(current_cell, "Convert is not allowed for multiple frequencies");
            return false;
        }
        const int code = Int(quorin, "listFrequency", {S(expression)});
        if (code == 0) {
            CellError(current_cell, "Cannot find " + expression);
            return false;
        }
        items.emplace_back(code, GetArgument(i, request.series_list));
    }
    for (std::size_t i = 0; i < items.size();) {
        std::vector<std::string> group;
        const int code = items[i].first;
        for (; i < items.size() && items[i].first == code; ++i)
            group.push_back(items[i].second);
        // From here the request describes this group alone. List, names and expressions must
        // change together, and the group's own frequency replaces "*", so a stored formula names a
        // definite one.
        request.series_list = Joined(group);
        SeriesItems split = SplitSeriesList(request.series_list);
        request.display_names = std::move(split.display_names);
        request.expressions = std::move(split.expressions);
        request.frequency = Text(quorin, "formatFrequency", {I(code)});
        if (!FetchData()) return false;
        if (show_dates && show_names) SetProp(current_cell, "Value", S(""));
        if (save && !SaveDataFormula()) return false;
        // The step uses the group's list, which is still in the request after saving. After the
        // last group there is nowhere to go.
        if (i < items.size() && !NextBlockCell()) return false;
    }
    return true;
}

// Shows the dialog again until it is cancelled or a fetch succeeds. After a failed fetch it opens
// with the formula just entered, so the user can correct it.
void FastFetch::DataDialog() {
    const std::string cell_formula = CellFormula(Obj(excel, "ActiveCell"));
    std::string formula;
    bool local = opt.local;
    if (cell_formula.starts_with("=QuorinData(")) {
        ParseDataArguments(SubstituteParameters(ArgumentText(cell_formula)));
        formula = BuildDataFormula();
        // An existing marker picks the dialog by its own content: any web bank, user or password
        // leads to the web one, whatever the option says.
        local = request.web_banks.empty() && request.user.empty() && request.password.empty();
    } else if (profile_shown) {
        ParseDataArguments("");
        formula = BuildDataFormula();
    }
    while (true) {
        SetProp(excel, "ScreenUpdating", B(true));
        // Both variants are passed by reference and read back after the call: the formula as
        // edited, and whether it is to be stored.
        Variant text = S(formula), saving = B(false);
        Variant quorin_arg = Variant::Object(quorin), excel_arg = Variant::Object(excel);
        CallResult answer;
        if (local) {
            Do(quorin, "setSearch", {I(1)});
            answer = Do(Dialogs(), "QuorinData",
                        {quorin_arg, excel_arg, Variant::Ref(text), Variant::Ref(saving)});
        } else {
            Do(quorin, "setSearch", {I(2)});
            Variant user = S(login_user), password = S(login_password), billing = S(login_billing);
            answer = Do(Dialogs(), "QuorinDataWeb",
                        {quorin_arg, excel_arg, Variant::Ref(text), Variant::Ref(saving),
                         Variant::Ref(user), Variant::Ref(password), Variant::Ref(billing)});
            // The login is kept from round to round, so a repeated dialog opens with what was
            // typed last. It is taken back even if the dialog was cancelled.
            login_user = TextOf(user);
            login_password = TextOf(password);
            login_billing = TextOf(billing);
        }
        if (!answer.ok() || !answer.value.Target().bool_value()) break;
        formula = SubstituteParameters(TextOf(text));
        ParseDataArguments(ArgumentText(formula));
        const bool save = saving.Target().bool_value();
        BeginUpdating();
        const bool fetched = request.frequency == "*" ? FetchByFrequency(formula, save)
                                                      : FetchFormula(formula, save);
        // Runs before the result is looked at, so a failed fetch also closes what BeginUpdating
        // opened.
        EndUpdating();
        if (fetched) break;
        // Clears the failure and the banks of this try, so the next round does not start from
        // them.
        status_fail = 0;
        status_text.clear();
        ResetQuorin();
        opt.local_banks.clear();
        opt.web_banks.clear();
    }
    Do(Methods(), "ClearExpressions", {B(!local)});
}

// Sends other Quorin markers to Edit, which sends data markers here. The two tests exclude each
// other, so a cell cannot bounce between them; an empty cell or an ordinary formula stays here.
void FastFetch::Quick() {
    const std::string formula = CellFormula(Obj(excel, "ActiveCell"));
    if (formula.starts_with("=Quorin") && !formula.starts_with("=QuorinData(")) {
        Edit();
        return;
    }
    CreateQuorin();
    opt.local_banks.clear();
    opt.web_banks.clear();
    WriteHeader("FastFetch");
    SavePosition();
    BeginPass();
    if (!SnapshotValid()) SnapshotValues();
    SettingsPasses(false);
    // The dialog and the fetch work on the active cell, so the user's position must be back before
    // DataDialog starts.
    RestorePosition();
    LogCell(pos_sheet, pos_cell);
    show_messages = true;
    DataDialog();
    show_messages = false;
    EndPass();
    if (Int(excel, "Calculation") == -4135) Do(excel, "Calculate");
    RestorePosition();
    FinishStatus();
}

void FastFetch::Edit() {
    const std::string formula = CellFormula(Obj(excel, "ActiveCell"));
    if (formula.starts_with("=QuorinData(")) {
        Quick();
        return;
    }
    // Comes after the hand-over to Quick, so the web edition still opens data markers and leaves
    // only the others alone.
    if (edition.web) return;
    CreateQuorin();
    opt.local_banks.clear();
    opt.web_banks.clear();
    WriteHeader("Edit");
    SavePosition();
    BeginPass();
    if (!SnapshotValid()) SnapshotValues();
    SettingsPasses(false);
    RestorePosition();
    LogCell(pos_sheet, pos_cell);
    SetProp(excel, "ScreenUpdating", B(true));
    OpenOptionBanks();
    const std::string edited = EditFormula(formula);
    // An empty text means the edit form was not confirmed, and the cell keeps its formula. The
    // write goes to the saved cell, not to whichever is active by then.
    if (!edited.empty()) SetProp(pos_cell, "Formula", S(edited));
    EndPass();
    RestorePosition();
    FinishStatus();
}

}  // namespace addin

namespace addin {

// Takes the marker apart for the form and builds it again from what the form leaves:
// =QuorinBank("EU", "No") gives the task QuorinBank and its arguments, both of which the form may
// change.
std::string FastFetch::EditFormula(const std::string& formula) {
    QuorinEdit edit;
    edit.quorin = quorin;
    edit.dialogs = Dialogs();
    edit.option_local = opt.local;
    // If there is no "=", eq + 1 wraps round to 0 and the second search simply starts at the
    // front; the test below then leaves the task as it was created.
    const std::size_t eq = formula.find('='), open = formula.find('(', eq + 1);
    if (eq != std::string::npos && open != std::string::npos)
        edit.task = Trim(formula.substr(eq + 1, open - eq - 1));
    edit.args = ArgumentText(formula);
    OptionLists(edit.option_list, edit.option_text);
    if (!ShowQuorinEditForm(edit)) return "";
    return "=" + edit.task + "(" + edit.args + ")";
}

}  // namespace addin
