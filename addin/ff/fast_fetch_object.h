// The add-in object's class, shared by the units that build its operations: the object and
// its settings passes, the data requests with their blocks, and the update operations. The
// calls into the host and the other objects are late bound; a failure is a result, never an
// error raised.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "addin/common/general.h"
#include "addin/ff/fast_fetch.h"
#include "addin/ff/notation.h"
#include "platform/com/dispatch.h"

namespace addin {

namespace com = quorin::com;
using com::Args;
using com::CallResult;
using com::Dispatch;
using com::DispatchPtr;
using com::MemberTable;
using com::Variant;
using com::VarType;

namespace late {

// ---- late-bound calls into the host and the other objects; a failure is a result

inline CallResult Do(const DispatchPtr& o, std::string_view name, std::vector<Variant> args = {}) {
    // A null object gives a failed result instead of a crash, so calls can be nested, as in
    // Text(Obj(app, "ActiveSheet"), "Name"), and only the last result tested: a failure at any
    // step travels to the end.
    if (!o) return CallResult::Fail(com::hr::Fail, "No object");
    return o->Call(name, std::move(args));
}
inline DispatchPtr ObjectOf(const CallResult& r) {
    // A failed call and a result that is no object both come back as null, which Do turns into a
    // failure at the next call.
    if (!r.ok()) return nullptr;
    const Variant& v = r.value.Target();
    return v.type() == VarType::Object ? v.object() : nullptr;
}
inline DispatchPtr Obj(const DispatchPtr& o, std::string_view name,
                       std::vector<Variant> args = {}) {
    return ObjectOf(Do(o, name, std::move(args)));
}
inline std::string TextOf(const Variant& v) {
    Variant text;
    // A value that cannot be turned into text gives "", the same as a text that is really empty.
    if (com::ChangeType(v, VarType::Str, text) != com::hr::Ok) return "";
    return text.text();
}
inline std::string Text(const DispatchPtr& o, std::string_view name,
                        std::vector<Variant> args = {}) {
    const CallResult r = Do(o, name, std::move(args));
    // The caller cannot tell a failed call from an empty property here. Where that matters, use Do
    // and test the result.
    return r.ok() ? TextOf(r.value) : "";
}
inline std::int32_t Int(const DispatchPtr& o, std::string_view name,
                        std::vector<Variant> args = {}) {
    const CallResult r = Do(o, name, std::move(args));
    Variant i;
    // The result is converted only after the call succeeded. 0 stands for a failed call, an
    // unconvertible value and a true zero alike, so a count read this way simply yields an empty
    // loop on failure.
    if (!r.ok() || com::ChangeType(r.value, VarType::I4, i) != com::hr::Ok) return 0;
    return i.int_value();
}
inline bool SetProp(const DispatchPtr& o, std::string_view name, Variant value) {
    // The null test comes first, so Put is never reached without an object; false covers both a
    // missing object and a refused value.
    return o && o->Put(name, std::move(value)).ok();
}
inline Variant S(std::string text) {
    return Variant::Str(std::move(text));
}
inline Variant I(std::int32_t value) {
    return Variant::I4(value);
}
inline Variant B(bool value) {
    return Variant::Bool(value);
}

}  // namespace late

using namespace late;

// What a data marker asks for, read from its fourteen arguments.
struct DataRequest {
    // One text for each of the fourteen arguments. Names, dates and labels are texts here too,
    // while the options of the same names in AddInOptions are switches.
    std::string series_list, frequency, start, end, local_banks, web_banks, user, password, billing,
        names, dates, labels, direction, date_style;
    std::vector<std::string> display_names, expressions;
};

// The operations share their state through the members below instead of passing it along, so a
// method without parameters depends on what ran before it. The state is public and no lock is
// declared for it.
class FastFetch : public Dispatch {
  public:
    FastFetch();
    ~FastFetch() override;
    // The table is returned by reference, so it has to outlive the call.
    const MemberTable& Members() const override;

    // The object's state, as the members below reach it.
    DispatchPtr quorin, excel, dialogs, methods;
    bool quorin_made = false;
    std::int32_t events_cookie = 0;
    Edition edition = Edition::Local();
    AddInOptions opt;
    std::int32_t status_fail = 0;
    std::string status_text;
    QuorinParms formula_values, kept_values, parameters;
    DispatchPtr start_sheet, start_book, pos_sheet, pos_cell;
    bool export_open = false;
    // These starting values agree with the defaults in AddInOptions: direction "Across", dates and
    // names on, labels off. Change a default there and the matching one here has to follow.
    bool across = true, show_dates = true, show_names = true, show_labels = false,
         periods_ascending = true, single_value = false;
    bool error_seen = false, show_messages = false, batch = false, profile_shown = false;
    std::string login_user, login_password, login_billing;

    // Life cycle and options.
    void CreateQuorin();
    void ResetQuorin();
    void ResetOptions();
    // Both parts are text, even for the on/off options. By the matching rule of ChoiceIndex over
    // kOptionKeywords, "Dat" means Dates (2), the first that begins with it, and "DateS" is needed
    // to reach DateStyle (3).
    bool SetOption(const std::string& keyword, const std::string& value);
    void OptionLists(std::string& keywords, std::string& values) const;
    void InitializeWorkbook();
    void ConnectExcel(DispatchPtr app);
    DispatchPtr Methods();
    DispatchPtr Dialogs();

    // Status log.
    void WriteHeader(const std::string& word);
    void LogCell(const DispatchPtr& sheet, const DispatchPtr& cell);
    void CellError(const DispatchPtr& cell, const std::string& message);
    void RunError(const std::string& message);
    void FinishStatus();

    // Menus, keys and commands.
    void Build();
    void BuildToolbar();
    void SetKeys();
    void BuildCellMenu();
    void CloseAddIn();
    void Functions();
    void Status();
    void Help();
    void Links();
    std::string AddinHelpPath();
    void Switch(bool& option, bool value);
    bool SnapshotValid();

    // Passes over the markers.
    void BeginPass();
    void EndPass();
    void SavePosition();
    // Takes no argument, so it can only go back to what the object already holds: SavePosition has
    // to come first.
    void RestorePosition();
    std::string CallerFormula();
    Variant ShownValue();
    Variant MarkerValue(std::string_view marker);
    void SnapshotValues();
    bool NextSheet(int& counter, DispatchPtr& sheet);
    // The first hit, the current cell and the counter belong to the caller and carry the search
    // from call to call. The host's own Find wraps round to the start of a range, so a search loop
    // needs the first hit to know when it has come full circle.
    bool FindNextMarker(const std::string& marker, const DispatchPtr& range, DispatchPtr& first,
                        DispatchPtr& cell, int& counter);
    void MarkerPass(const std::string& marker,
                    const std::function<bool(const DispatchPtr&)>& handler);
    // Only declared here: a unit that uses it needs the template's body in view or an explicit
    // instantiation elsewhere, or the program will not link.
    template <typename Handler>
    void SingleMarkerPass(const std::string& marker, const std::string& only_one, Handler handler);
    std::string SubstituteParameters(const std::string& text);
    std::string MarkerArgument(int n, const std::string& arguments);
    // A null cell or a failed read gives "", just like an empty cell.
    std::string CellFormula(const DispatchPtr& cell) { return Text(cell, "Formula"); }
    std::string MarkerArguments(const DispatchPtr& cell, bool substitute = true) {
        // The cut runs from the first "(" to the last ")", so nested calls stay whole: =F(a, G(b))
        // gives "a, G(b)".
        const std::string text = ArgumentText(CellFormula(cell));
        // Parameters are put in after the cut, so a parenthesis in a parameter's value cannot move
        // its ends. Pass false to get the arguments as they stand in the cell.
        return substitute ? SubstituteParameters(text) : text;
    }
    void SettingsPasses(bool with_export);
    void FindDate(const DispatchPtr& cell);

    // Data requests and their blocks.
    DataRequest request;
    ExportFile exporter;
    DispatchPtr current_sheet, current_cell;
    // The host counts rows and columns from 1, so 0 is no valid cell.
    int current_row = 0, current_column = 0;
    void ParseDataArguments(const std::string& arguments);
    // Nothing is raised on failure, so the bool results of this group are the only sign to stop;
    // test each before going on.
    bool FetchData();
    bool SetPeriods(const std::string& start, const std::string& end);
    bool OpenBanks();
    bool OpenOptionBanks();
    bool OpenLocalBanks();
    bool OpenWebBanks();
    bool WebLogin();
    int WebBankList();
    bool ComputeAll();
    bool FetchItems();
    bool ConvertItem(const std::string& item);
    bool FillDataBlock(const std::string& text, int row_offset, int column_offset, bool convert);
    // Takes a corner and a size, whereas DrawFrame takes two corners. A block of 4 rows and 5
    // columns at row 3, column 2 ends at row 6, column 6.
    bool BlockFits(int row, int column, int rows, int columns);
    void ExportResults(bool convert, const std::vector<std::string>& names);
    bool IsAcross(const std::string& direction, bool for_data) const;
    int NameStyleIndex(const std::string& text) const;
    int TextStyleIndex(const std::string& text) const;
    void PutCell(int row, int column, const Variant& value, bool keep_size = false);
    void PutDate(int row, int column, const Variant& value);
    void SetNumberFormat(int row, int column, const std::string& format);
    DispatchPtr SheetCell(int row, int column);
    bool IsCurrentCell(int row, int column);
    Variant PeriodDateValue(int frequency, int period, const std::string& format);
    std::string PeriodStyleText(int frequency, int period, int style);
    void WriteDateCell(int row, int column, int frequency, int period, const std::string& style);
    Variant PeriodValue(int frequency, int period, const std::string& style);

    // Update, clear and preview.
    void Update();
    void Clear();
    void Preview();
    void Convert();
    void BeginUpdating();
    // No guard object pairs this with BeginUpdating, so every way out of an operation, early
    // returns included, has to reach it.
    void EndUpdating();
    void KeepOtherSheets();
    bool RemoveFrames();
    void DrawFrame(const DispatchPtr& sheet, int r1, int c1, int r2, int c2);
    // The mode is a plain int here and in the passes below, so the compiler will not catch a wrong
    // value.
    void DataPass(int mode);
    void NamesPass(int mode);
    void DatesPass(int mode);
    void DetailPass(int mode);
    void RunPass();
    void RunWorkbook(const std::string& formula);
    void BlockPasses(int mode);
    std::string saved_caption;

    // Quick and Edit on the active cell.
    void Quick();
    void Edit();
    void DataDialog();
    bool BeginFetch(const std::string& formula);
    bool FetchFormula(const std::string& formula, bool save);
    bool FetchByFrequency(const std::string& formula, bool save);
    std::string BuildDataFormula();
    bool SaveDataFormula();
    bool SplitDataFormula();
    bool WriteDataFormula();
    bool NextBlockCell();
    void SetCurrentCell(const DispatchPtr& cell);
    // The formula edit form on a marker's formula: the new formula, or "" when cancelled.
    std::string EditFormula(const std::string& formula);
    void AssignPass();
    void OptionPass();
};

}  // namespace addin
