// Data requests of the add-in object: a QuorinData marker read into a request, its banks
// opened locally or on the web data service, the series computed or converted by the light
// automation object, and the block of dates, names, values and labels written beside the
// marker, with the export file. Dates are written in the add-in's date styles.
#include <cmath>
#include <cstdlib>

#include "addin/ff/fast_fetch_object.h"
#include "lite/password_scrambler.h"

namespace addin {

namespace {

// n counts from 1, as the loops over CountArguments do; blanks around the element are dropped.
std::string Element(const std::string& list, int n) {
    return Trim(GetArgument(n, list));
}

// The text counts as numeric only when strtod consumes all of it: "21" passes, "21a" and a blank
// text do not. The date styles use this to tell a style number from a format text.
bool IsNumericText(const std::string& text) {
    const std::string t = Trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    std::strtod(t.c_str(), &end);
    return *end == '\0';
}

// The line feeds stay and remain the line breaks within a cell.
std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

// The light automation object's answer for a success of bank, remote, series, compute, convert.
constexpr std::int32_t kYes = -1;

// The members of a computed or converted result: the same eight under two prefixes.
struct ResultMembers {
    const char *frequency, *period_count, *series_count, *period, *series, *data, *error_text;
};
// The values are matched to the fields by position, so both tables must keep the field order of
// ResultMembers.
constexpr ResultMembers kComputed{"computeFrequency", "computePeriodCount", "computeSeriesCount",
                                  "computePeriod",    "computeSeries",      "computeData",
                                  "computeErrorText"};
constexpr ResultMembers kConverted{"convertFrequency", "convertPeriodCount", "convertSeriesCount",
                                   "convertPeriod",    "convertSeries",      "convertData",
                                   "convertErrorText"};

}  // namespace

// ---- reading the request

bool FastFetch::IsAcross(const std::string& direction, bool for_data) const {
    // A direction given in the marker decides alone, and a text that is not "Across" means down.
    // Without one the option is used, straight for data but reversed otherwise: with the option
    // "Down", data runs down and the other kind gives true.
    if (!Trim(direction).empty()) return ChoiceIndex("Across,Down", direction) == 1;
    return ChoiceIndex("Across,Down", opt.direction) == (for_data ? 1 : 2);
}

// 0 means the text names no known style, and then the option decides; the result is still 0 when
// the option names none either.
int FastFetch::NameStyleIndex(const std::string& text) const {
    const int given = ChoiceIndex(kNameStyles, text);
    return given != 0 ? given : ChoiceIndex(kNameStyles, opt.name_style);
}

int FastFetch::TextStyleIndex(const std::string& text) const {
    const int given = ChoiceIndex(kTextStyles, text);
    return given != 0 ? given : ChoiceIndex(kTextStyles, opt.text_style);
}

// Fills the request and the layout flags (across, show_dates, show_names, show_labels,
// single_value) that FillDataBlock later works from. It must therefore run before FetchData.
void FastFetch::ParseDataArguments(const std::string& arguments) {
    // An argument left empty is treated like one left out: both take the fallback.
    auto arg = [&](int n, const std::string& fallback) {
        const std::string value = MarkerArgument(n, arguments);
        return value.empty() ? fallback : value;
    };
    auto flag = [](bool value) { return std::string(value ? "True" : "False"); };
    DataRequest& r = request;
    r.series_list = arg(1, "");
    r.frequency = arg(2, opt.frequency);
    r.start = arg(3, opt.period1);
    r.end = arg(4, opt.period2);
    r.local_banks = arg(5, opt.local_banks);
    // Once local banks are known, from the marker or from the options, the web options no longer
    // act as defaults. Otherwise a user name in the options would make OpenBanks choose the web
    // for a local request.
    const bool local = !r.local_banks.empty();
    r.web_banks = arg(6, local ? "" : opt.web_banks);
    r.user = arg(7, local ? "" : opt.user);
    r.password = arg(8, local ? "" : opt.password);
    r.billing = arg(9, local ? "" : opt.billing);
    r.names = arg(10, flag(opt.names));
    r.dates = arg(11, flag(opt.dates));
    r.labels = arg(12, flag(opt.labels));
    r.direction = arg(13, opt.direction);
    r.date_style = arg(14, opt.date_style);
    // The user name is an input to the unprotecting, so both fields have to be final by now.
    r.password = lite::UnprotectPassword(r.password, r.user);
    across = IsAcross(r.direction, true);
    show_dates = ParseBoolean(r.dates, opt.dates);
    show_labels = ParseBoolean(r.labels, opt.labels);
    show_names = ParseBoolean(r.names, opt.names);
    SeriesItems items = SplitSeriesList(r.series_list);
    r.display_names = std::move(items.display_names);
    r.expressions = std::move(items.expressions);
    // True only for a list that is not empty and holds nothing but statistic items; FillDataBlock
    // then writes one period instead of the whole range.
    single_value = !r.expressions.empty();
    for (const auto& e : r.expressions)
        single_value = single_value && IsStatisticItem(e);
}

// ---- banks

bool FastFetch::SetPeriods(const std::string& start, const std::string& end) {
    // Start and end may come in either order. If the given order is refused the swapped one is
    // tried, and periods_ascending then becomes false so that the block is written latest period
    // first.
    if (Int(quorin, "setPeriod", {S(start), S(end)}) != 0) {
        periods_ascending = true;
        return true;
    }
    if (Int(quorin, "setPeriod", {S(end), S(start)}) != 0) {
        periods_ascending = false;
        return true;
    }
    return false;
}

bool FastFetch::OpenBanks() {
    // A single web field is enough to choose the web. ParseDataArguments leaves these fields empty
    // for local requests unless the marker itself fills them.
    if (request.web_banks.empty() && request.user.empty() && request.password.empty())
        return OpenLocalBanks();
    return OpenWebBanks();
}

bool FastFetch::OpenOptionBanks() {
    request.local_banks = opt.local_banks;
    request.web_banks = opt.web_banks;
    request.user = opt.user;
    request.password = opt.password;
    request.billing = opt.billing;
    return opt.local ? OpenLocalBanks() : OpenWebBanks();
}

bool FastFetch::OpenLocalBanks() {
    Do(quorin, "setSearch", {I(1)});
    if (request.local_banks.empty()) request.local_banks = opt.local_banks;
    // Having no banks at all is not an error; there is simply nothing to open.
    if (request.local_banks.empty()) return true;
    // getenv gives null for an unset variable, which must not reach the string constructor.
    const char* apath = std::getenv("APATH");
    const std::string search = apath ? apath : "";
    const int count = CountArguments(request.local_banks);
    for (int i = 1; i <= count; ++i) {
        const std::string item = Element(request.local_banks, i);
        std::string bank = item, prefix;
        // An item may carry a prefix in any letter case. For "macro.bnk as m" the separator is
        // found at 9, so the bank is "macro.bnk" and the prefix, from position 13, is "m".
        if (const std::size_t as = UpperCase(item).find(" AS "); as != std::string::npos) {
            bank = Trim(item.substr(0, as));
            prefix = Trim(item.substr(as + 4));
        }
        if (Int(quorin, "bankOpen", {S(bank), S(prefix), I(-1), S(search)}) != kYes) {
            CellError(current_cell, "Cannot open " + bank);
            return false;
        }
    }
    return true;
}

// Looks for the login in three places in turn: the request, the last login that worked, and the
// login dialog. The dialog is asked only when the user or password is still missing after the
// first two.
bool FastFetch::WebLogin() {
    auto blank = [](std::string& s) {
        // A question mark or an asterisk stands for a value left open, so the remembered login or
        // the dialog supplies it.
        if (s == "?" || s == "*") s.clear();
    };
    blank(request.user);
    blank(request.password);
    blank(request.billing);
    // Must be worked out before the gaps are filled below, since it records whether user and
    // password both came with the request.
    const bool given = !request.user.empty() && !request.password.empty();
    if (request.user.empty()) request.user = login_user;
    if (request.password.empty()) request.password = login_password;
    if (request.billing.empty()) request.billing = login_billing;
    if (request.user.empty() || request.password.empty()) {
        // The dialog needs a screen that repaints, so updating is switched on before it opens.
        SetProp(excel, "ScreenUpdating", B(true));
        // The dialog writes its answers back through references to these elements, so the vector
        // must not grow or go away before they are read.
        std::vector<Variant> login{S(request.user), S(request.password), S(request.billing)};
        const CallResult r =
            Do(Dialogs(), "QuorinLink",
               {Variant::Ref(login[0]), Variant::Ref(login[1]), Variant::Ref(login[2])});
        // A failed or declined dialog ends the login without writing an error into the cell.
        if (!r.ok() || !r.value.Target().bool_value()) return false;
        request.user = TextOf(login[0]);
        request.password = TextOf(login[1]);
        request.billing = TextOf(login[2]);
    }
    if (Int(quorin, "remoteLink", {S(request.user), S(request.password), S(request.billing)}) !=
        kYes) {
        CellError(current_cell, "Login failed, check user id and password");
        return false;
    }
    // Remembered only after the link succeeded, so a rejected login is not offered again by this
    // code.
    login_user = request.user;
    login_password = request.password;
    login_billing = request.billing;
    // A login that was filled in is removed from the request again and stays only in the login
    // members.
    if (!given) request.user.clear(), request.password.clear(), request.billing.clear();
    return true;
}

// Returns how many banks request.web_banks holds. A list in the request is taken as it is;
// otherwise the banks are gathered from the series names the engine lists for the expressions.
int FastFetch::WebBankList() {
    if (const int count = CountArguments(request.web_banks); count > 0) return count;
    std::string joined;
    for (const auto& e : request.expressions)
        joined += (joined.empty() ? "" : ",") + e;
    const std::string answer = Text(quorin, "listSeries", {S(StripConvert(joined))});
    std::string list, last;
    int added = 0;
    const int count = CountArguments(answer);
    for (int i = 1; i <= count; ++i) {
        const std::string name = Element(answer, i);
        // The bank is the part before the colon: "abc:gdp" gives "ABC". Names without a colon tell
        // nothing about a bank and are passed over.
        const std::size_t colon = name.find(':', 1);
        if (colon == std::string::npos || colon == 0) continue;
        const std::string bank = UpperCase(name.substr(0, colon));
        if (bank == last || (list + ",").find(bank + ",") != std::string::npos) continue;
        list += (list.empty() ? "" : ",") + bank;
        last = bank;
        ++added;
    }
    // Stored in the request because OpenWebBanks picks the banks from there by number, up to the
    // count returned here.
    request.web_banks = list;
    return added;
}

bool FastFetch::OpenWebBanks() {
    Do(quorin, "setSearch", {I(2)});
    // The login comes before the bank list, because finding the list may already query the engine
    // for series.
    if (!WebLogin()) return false;
    const int count = WebBankList();
    for (int i = 1; i <= count; ++i) {
        const std::string bank = Element(request.web_banks, i);
        if (Int(quorin, "remoteOpen", {S(bank), I(-1)}) != kYes) {
            CellError(current_cell, "Cannot open " + bank);
            return false;
        }
    }
    return true;
}

// ---- the request

bool FastFetch::FetchData() {
    // The steps build on each other: the engine is reset, then takes frequency and period, then
    // the banks, and only then computes. Each failure stops here with its message in the marker's
    // cell, apart from those the bank opening handles itself.
    ResetQuorin();
    Do(quorin, "setCrucial", {I(opt.ignore ? 0 : 1)});
    if (Int(quorin, "setFrequency", {S(request.frequency)}) == 0) {
        CellError(current_cell, "Cannot set frequency " + request.frequency);
        return false;
    }
    if (!SetPeriods(request.start, request.end)) {
        CellError(current_cell, "Cannot set period " + request.start + " " + request.end);
        return false;
    }
    if (!OpenBanks()) return false;
    // One convert item is enough to fetch the whole request item by item, since conversions have
    // their own engine call and result members. Without any, a single compute handles all
    // expressions.
    for (const auto& e : request.expressions)
        if (IsConvertItem(e)) return FetchItems();
    return ComputeAll();
}

// Joins the expressions with commas for one engine call, so all series share one result and one
// block.
bool FastFetch::ComputeAll() {
    std::string joined;
    for (const auto& e : request.expressions)
        joined += (joined.empty() ? "" : ",") + e;
    if (Int(quorin, "compute", {S(joined)}) != kYes) {
        CellError(current_cell, Text(quorin, "computeErrorText"));
        return false;
    }
    // The text argument is used only for converted items, so it stays empty here.
    if (!FillDataBlock("", 0, 0, false)) return false;
    ExportResults(false, request.display_names);
    return true;
}

bool FastFetch::ConvertItem(const std::string& item) {
    std::string series, method;
    if (!ParseConvert(item, series, method)) {
        CellError(current_cell, "Invalid Convert function");
        return false;
    }
    // Leaves the result in the engine's convert members, which FillDataBlock and ExportResults
    // read when their convert flag is set.
    if (Int(quorin, "convert", {S(series), S(method), S("0")}) != kYes) {
        CellError(current_cell, Text(quorin, "convertErrorText"));
        return false;
    }
    return true;
}

// Computes or converts one item at a time and sets the blocks side by side. Each result must be
// written and exported before the next item is computed, because both read the engine's current
// result.
bool FastFetch::FetchItems() {
    const bool dates = show_dates;
    int row_offset = 0, column_offset = 0;
    bool ok = true;
    for (std::size_t i = 0; ok && i < request.expressions.size(); ++i) {
        const std::string& item = request.expressions[i];
        const bool convert = IsConvertItem(item);
        if (convert) {
            ok = ConvertItem(item);
        } else if (Int(quorin, "compute", {S(item)}) != kYes) {
            CellError(current_cell, Text(quorin, "computeErrorText"));
            ok = false;
        }
        ok = ok && FillDataBlock(item, row_offset, column_offset, convert);
        if (!ok) break;
        // display_names and expressions run in parallel, so the same index fits both.
        ExportResults(convert, {request.display_names[i]});
        (across ? row_offset : column_offset) += show_dates ? 2 : 1;
        // Only the first block carries dates. With three single-series items written across, the
        // row offsets are 0, 2 and 3: the first step passes the date row and one series, the later
        // one a series alone.
        show_dates = false;
    }
    // Reached after a failure too, since the loop breaks rather than returns; the flag has to be
    // back for the request as a whole.
    show_dates = dates;
    return ok;
}

// ---- the block

DispatchPtr FastFetch::SheetCell(int row, int column) {
    return Obj(current_sheet, "Cells", {I(row), I(column)});
}

bool FastFetch::IsCurrentCell(int row, int column) {
    return row == current_row && column == current_column;
}

// The block grows right and down from its first cell, so checking the last corner is enough: 10
// rows and 3 columns from row 5, column 2 end at row 14, column 4. An empty block always fits.
bool FastFetch::BlockFits(int row, int column, int rows, int columns) {
    if (rows <= 0 || columns <= 0) return true;
    // The host refuses a cell past its last row or column.
    if (SheetCell(row + rows - 1, column + columns - 1)) return true;
    CellError(current_cell, "The block does not fit in the sheet at " +
                                Text(current_cell, "Address", {B(false), B(false)}));
    return false;
}

void FastFetch::PutCell(int row, int column, const Variant& value, bool keep_size) {
    // The marker's own cell holds the formula, and writing a value there would destroy it. The
    // value is filed under the formula's text instead.
    if (IsCurrentCell(row, column)) {
        formula_values.Add(CellFormula(current_cell), value);
        return;
    }
    const DispatchPtr cell = SheetCell(row, column);
    // Cells with a formula keep it, and a cell the sheet does not give is skipped.
    if (!cell || Trim(CellFormula(cell)).starts_with("=")) return;
    if (!keep_size) {
        SetProp(cell, "Value", value);
        return;
    }
    // The host does not size cells to their text, so keeping the size is keeping the width
    // and height the cell had.
    const CallResult width = Do(cell, "ColumnWidth"), height = Do(cell, "RowHeight");
    SetProp(cell, "Value", value);
    if (width.ok()) SetProp(cell, "ColumnWidth", width.value.Target());
    if (height.ok()) SetProp(cell, "RowHeight", height.value.Target());
}

// Turns a date text into a real date where the conversion works, so the cell's number format can
// apply to it. Values that are not text, and texts that are no date, go in unchanged.
void FastFetch::PutDate(int row, int column, const Variant& value) {
    Variant date;
    if (value.Target().type() == VarType::Str &&
        com::ChangeType(value, VarType::Date, date) == com::hr::Ok)
        PutCell(row, column, date);
    else
        PutCell(row, column, value);
}

void FastFetch::SetNumberFormat(int row, int column, const std::string& format) {
    SetProp(SheetCell(row, column), "NumberFormat", S(format));
}

// Writes the block from the marker's cell. Across, each series is a row; down, each is a column;
// dates and names come before the values, labels after. With 2 series over 4 periods, across, with
// dates and names, it takes 3 rows and 5 columns, and the values start one row down and one column
// right.
bool FastFetch::FillDataBlock(const std::string& text, int row_offset, int column_offset,
                              bool convert) {
    const ResultMembers& m = convert ? kConverted : kComputed;
    const int frequency = Int(quorin, m.frequency);
    const int periods = single_value ? 1 : Int(quorin, m.period_count);
    const int count = Int(quorin, m.series_count);
    const int r = current_row + row_offset, c = current_column + column_offset;
    const int dates = show_dates ? 1 : 0, names = show_names ? 1 : 0, labels = show_labels ? 1 : 0;
    const int rows = across ? count + dates : periods + names + labels;
    const int columns = across ? periods + names + labels : count + dates;
    // Checked before the first write, so a block that is too large leaves the sheet as it was.
    if (!BlockFits(r, c, rows, columns)) return false;
    // k is the place in the block, from 1, and the result is the engine's period index, from 0.
    // With 4 periods the first place reads index 0 in ascending order and index 3 in descending
    // order.
    auto index = [&](int k) { return periods_ascending ? k - 1 : periods - k; };
    auto series_name = [&](int i) { return Text(quorin, m.series, {I(i - 1)}); };
    if (show_dates) {
        // The dates start behind the name column or row, so that they line up with the values.
        const int dr = across ? r : r + names, dc = across ? c + names : c;
        for (int k = 1; k <= periods; ++k) {
            const int period = Int(quorin, m.period, {I(index(k))});
            WriteDateCell(across ? dr : dr + k - 1, across ? dc + k - 1 : dc, frequency, period,
                          request.date_style);
        }
    }
    if (show_names) {
        const int nr = across ? r + dates : r, nc = across ? c : c + dates;
        for (int i = 1; i <= count; ++i)
            PutCell(across ? nr + i - 1 : nr, across ? nc : nc + i - 1,
                    S(convert ? text : series_name(i)));
    }
    const int vr = across ? r + dates : r + names, vc = across ? c + names : c + dates;
    for (int i = 1; i <= count; ++i)
        for (int k = 1; k <= periods; ++k) {
            // The index runs as it did for the dates, which keeps each value beside its own
            // period.
            const CallResult data = Do(quorin, m.data, {I(i - 1), I(index(k))});
            Variant number;
            // A value that cannot be read ends the block at once; cells already written keep their
            // contents.
            if (!data.ok() || com::ChangeType(data.value, VarType::R8, number) != com::hr::Ok)
                return false;
            const double v = number.real_value();
            // The engine marks a missing value by a magnitude at or above the limit, whatever its
            // sign; the cell then gets the option's text for missing values.
            const Variant value = std::fabs(v) >= kMissingLimit ? S(opt.missing) : number;
            PutCell(across ? vr + i - 1 : vr + k - 1, across ? vc + k - 1 : vc + i - 1, value);
        }
    if (show_labels)
        for (int i = 1; i <= count; ++i) {
            const std::string name = series_name(i);
            // Only a plain series name has a caption to look up, so expressions get no label. The
            // "series" call selects the series whose caption is read next, so the two calls must
            // stay in this order.
            if (!IsPlainName(name) || Int(quorin, "series", {S(name)}) != kYes) continue;
            PutCell(across ? vr + i - 1 : vr + periods, across ? vc + periods : vc + i - 1,
                    S(WithoutCr(Text(quorin, "seriesCaption"))), true);
        }
    return true;
}

// Works from the engine's current result, so it has to run before the next compute or convert. It
// does nothing when no export file is open.
void FastFetch::ExportResults(bool convert, const std::vector<std::string>& names) {
    if (!export_open) return;
    const ResultMembers& m = convert ? kConverted : kComputed;
    // The range in the header comes from the engine's query settings, while the values below come
    // from the computed or converted result.
    const int frequency = Int(quorin, "queryFrequency");
    const std::string range =
        "<" + Text(quorin, "formatFrequency", {I(frequency)}) + " " +
        Text(quorin, "formatPeriod",
             {I(frequency), I(Int(quorin, "queryPeriodStart")), I(-1), I(0)}) +
        " " +
        Text(quorin, "formatPeriod", {I(frequency), I(Int(quorin, "queryPeriodEnd")), I(0), I(0)}) +
        ">";
    const int count = Int(quorin, m.series_count);
    const int periods = Int(quorin, m.period_count);
    for (int i = 1; i <= count; ++i) {
        // A single name is used as it stands. With several, series i takes name i, and a series
        // beyond the end of the list gets an empty name and is skipped.
        const std::string name =
            names.size() == 1 ? names[0]
                              : (static_cast<std::size_t>(i) <= names.size() ? names[i - 1] : "");
        if (name.empty()) continue;
        // The file is command text: a name outside the engine's rule could add commands.
        if (!IsEngineName(name)) {
            CellError(current_cell, "Cannot export the name " + name);
            continue;
        }
        std::vector<double> values;
        // Values are exported in the engine's own period order, even when the sheet block is
        // written in reverse.
        for (int k = 0; k < periods; ++k) {
            Variant number;
            const CallResult data = Do(quorin, m.data, {I(i - 1), I(k)});
            // An unreadable value is exported as missing rather than left out, since a gap would
            // shift every later value to a wrong period.
            values.push_back(data.ok() &&
                                     com::ChangeType(data.value, VarType::R8, number) == com::hr::Ok
                                 ? number.real_value()
                                 : kMissingLimit);
        }
        exporter.Write(ExportSeriesText(range, name, values, opt.export_decimals));
    }
}

// ---- the FindDate marker: a parameter set to a date found over series

void FastFetch::FindDate(const DispatchPtr& cell) {
    // Reads list, parameter name, item and date style from the marker. One pass over the series
    // finds the earliest or latest start or end, and the result is stored as a parameter instead
    // of being written to the sheet.
    const std::string args = MarkerArguments(cell);
    const std::string list = MarkerArgument(1, args), name = MarkerArgument(2, args),
                      item_text = MarkerArgument(3, args), style = MarkerArgument(4, args);
    constexpr const char* kItems = "Frequency,MinStartDate,MaxStartDate,MinEndDate,MaxEndDate";
    const int count = CountArguments(list);
    if (count == 0) {
        CellError(cell, "No series");
        return;
    }
    // The numbers used below follow the order of kItems: 1 is the frequency, 2 and 3 compare
    // starts, 4 and 5 compare ends. Reordering the list would break those tests.
    const int item = ChoiceIndex(kItems, item_text);
    if (item == 0) {
        CellError(cell, std::string("Valid items are ") + kItems);
        return;
    }
    // Has to be set before the banks are opened, as the bank functions report their errors to
    // current_cell.
    current_cell = cell;
    if (!OpenOptionBanks()) return;
    int frequency = 0, found = 0;
    for (int i = 1; i <= count; ++i) {
        const std::string series = Element(list, i);
        if (Int(quorin, "series", {S(series)}) != kYes) {
            CellError(cell, "Cannot find " + series);
            return;
        }
        const int f = Int(quorin, "seriesFrequency");
        if (i == 1) frequency = f;
        // Period numbers can be compared only within one frequency, so the first series sets it
        // and any other stops the search.
        if (f != frequency) {
            CellError(cell, "The series are not the same frequency");
            return;
        }
        const int start = Int(quorin, "seriesPeriodStart"), end = Int(quorin, "seriesPeriodEnd");
        const int candidate = item <= 3 ? start : end;
        const bool smallest = item == 2 || item == 4;
        // The first series always sets the starting value. For MaxStartDate with starts 10, 14 and
        // 12, found goes from 10 to 14 and stays there.
        if (i == 1 || (smallest ? candidate < found : candidate > found)) found = candidate;
    }
    const Variant result = item == 1 ? S(Text(quorin, "formatFrequency", {I(frequency)}))
                                     : PeriodValue(frequency, found, style);
    parameters.Add(name, S(TextOf(result)));
}

// ---- date styles

Variant FastFetch::PeriodDateValue(int frequency, int period, const std::string& format) {
    const std::vector<Variant> args{I(frequency), I(period), I(-1)};
    const CallResult year = Do(quorin, "dateYear", args), month = Do(quorin, "dateMonth", args),
                     day = Do(quorin, "dateDay", args);
    if (!year.ok() || !month.ok() || !day.ok()) return S("");
    Variant y, mo, d;
    if (com::ChangeType(year.value, VarType::I4, y) != com::hr::Ok ||
        com::ChangeType(month.value, VarType::I4, mo) != com::hr::Ok ||
        com::ChangeType(day.value, VarType::I4, d) != com::hr::Ok || mo.int_value() < 1 ||
        d.int_value() < 1)
        return S("");
    // The engine counts years from 1900, so 101 is 2001.
    const int full_year = y.int_value() + 1900;
    if (format.empty())
        return Variant::Date(com::SerialOfDate(full_year, mo.int_value(), d.int_value()));
    return S(FormatDateText(full_year, mo.int_value(), d.int_value(), format));
}

std::string FastFetch::PeriodStyleText(int frequency, int period, int style) {
    // Styles 21 and 22 are put together below; the engine formats all others itself.
    if (style != 21 && style != 22)
        return Text(quorin, "formatPeriod", {I(frequency), I(period), I(-1), I(style)});
    const std::string name = Text(quorin, "formatFrequency", {I(frequency)});
    const CallResult cycle = Do(quorin, "dateCycle", {I(frequency), I(period), I(-1)});
    const CallResult year = Do(quorin, "dateYear", {I(frequency), I(period), I(-1)});
    Variant c, y;
    if (name.empty() || !cycle.ok() || !year.ok() ||
        com::ChangeType(cycle.value, VarType::I4, c) != com::hr::Ok ||
        com::ChangeType(year.value, VarType::I4, y) != com::hr::Ok)
        return "";
    std::string year_text;
    if (style == 21) {
        year_text = std::to_string(y.int_value() + 1900);
    } else {
        // Two digits of the year: 99 stays "99", while 101 becomes 1 and is padded to "01".
        const int yy = y.int_value() >= 100 ? y.int_value() - 100 : y.int_value();
        year_text = (yy < 10 ? "0" : "") + std::to_string(yy);
    }
    // The frequency name's first letter, the cycle and the year: for a name starting with Q, cycle
    // 3 and year 101, style 21 gives "Q3-2001" and style 22 "Q3-01".
    return name.substr(0, 1) + std::to_string(c.int_value()) + "-" + year_text;
}

// An empty style takes the option's. A style number with a date format writes a real date; another
// number writes period text, except that 0 writes a date for weekly and daily data. Any other
// style is itself a number format.
void FastFetch::WriteDateCell(int row, int column, int frequency, int period,
                              const std::string& style_text) {
    const std::string style = style_text.empty() ? opt.date_style : style_text;
    if (style.empty() || IsNumericText(style)) {
        const int n = ParseInteger(style, 0);
        if (const std::string format = DateStyleFormat(n); !format.empty()) {
            SetNumberFormat(row, column, format);
            PutDate(row, column, PeriodDateValue(frequency, period, ""));
        } else if (n != 0 || !IsWeeklyOrDaily(frequency)) {
            // An annual period as text can look like a plain number, which the host would convert.
            // The text format "@" prevents that and must be set before the value goes in.
            if (!IsCurrentCell(row, column) && n != 0 && frequency == kAnnual)
                SetNumberFormat(row, column, "@");
            PutCell(row, column, S(PeriodStyleText(frequency, period, n)));
        } else {
            PutDate(row, column, PeriodDateValue(frequency, period, ""));
        }
        return;
    }
    SetNumberFormat(row, column, style);
    // The text made with the style is turned back into a date where possible, and the number
    // format set just before then displays it.
    PutDate(row, column, PeriodDateValue(frequency, period, style));
}

// Chooses between date and period text by the same rules as WriteDateCell but touches no cell and
// has no option to fall back on, so an empty style counts as 0. A change to the rules there
// belongs here too.
Variant FastFetch::PeriodValue(int frequency, int period, const std::string& style) {
    if (style.empty() || IsNumericText(style)) {
        const int n = ParseInteger(style, 0);
        if (!DateStyleFormat(n).empty()) return PeriodDateValue(frequency, period, "");
        if (n != 0 || !IsWeeklyOrDaily(frequency)) return S(PeriodStyleText(frequency, period, n));
        return PeriodDateValue(frequency, period, "");
    }
    return PeriodDateValue(frequency, period, style);
}

}  // namespace addin
