// The add-in object's operations over a workbook: Update reads the settings markers, fills the
// block of every data, names and dates marker, writes the export file and runs the QuorinRun
// markers; Clear empties the same blocks; Preview frames them, or removes the frames of an
// earlier preview. Errors of one marker are logged on its cell and the pass goes on.
#include <algorithm>

#include "addin/ff/fast_fetch_object.h"

namespace addin {

namespace {

// One of these modes goes through BlockPasses to every block pass. The passes share the work of
// finding a marker and sizing its block, and branch on the mode only to write, empty or frame it.
constexpr int kClear = 1, kPreview = 2, kUpdate = 3;
// Excel's own xlMinimized value for WindowState.
constexpr std::int32_t kMinimized = -4140;
// Office's msoLine shape type and msoLineSolid dash style. RemoveFrames compares the first with
// the Type of shapes that AddLine made.
constexpr std::int32_t kLineShape = 9, kSolidLine = 1;
// The colour is also the mark by which RemoveFrames knows a frame line. Changing it leaves frames
// already drawn in a workbook unrecognised, so the next Preview would draw new ones over them.
constexpr std::int32_t kFrameColour = 0xFF8000;  // RGB(0, 128, 255)

// Takes element n of a comma list without its surrounding blanks. Callers count n from 1 up to
// CountArguments, and treat an empty result as an element to skip or leave blank.
std::string Element(const std::string& list, int n) {
    return Trim(GetArgument(n, list));
}

}  // namespace

// Puts Excel into its busy state: caption replaced, screen frozen. EndUpdating must follow, or the
// screen stays frozen and the caption stays "Updating".
void FastFetch::BeginUpdating() {
    Do(excel, "DoEvents");
    Do(excel, "DoEvents");
    SetProp(excel, "ScreenUpdating", B(true));
    if (opt.minimize) SetProp(excel, "WindowState", I(kMinimized));
    std::string caption = Text(excel, "Caption");
    // Keeps only the part before the first dash, so "Excel - Book1" is saved as "Excel". A caption
    // without a dash, or with one as its first character, is kept whole.
    if (const std::size_t dash = caption.find('-'); dash != std::string::npos && dash > 0)
        caption = Trim(caption.substr(0, dash));
    saved_caption = caption;
    SetProp(excel, "Caption", S("Updating"));
    SetProp(excel, "ScreenUpdating", B(false));
}

void FastFetch::EndUpdating() {
    SetProp(excel, "ScreenUpdating", B(true));
    SetProp(excel, "Caption", S(saved_caption));
    Do(excel, "DoEvents");
    Do(excel, "DoEvents");
}

// Runs the passes over all kinds of block markers in a fixed order, all in the same mode. The web
// edition handles data markers only, and so stops after the first pass.
void FastFetch::BlockPasses(int mode) {
    DataPass(mode);
    if (edition.web) return;
    NamesPass(mode);
    DatesPass(mode);
    DetailPass(mode);
}

// Runs for the user's workbook and, through RunPass and RunWorkbook, once more for each workbook a
// run marker opens. The inner calls see batch set and leave the screen, the caption and further
// run markers alone.
void FastFetch::Update() {
    CreateQuorin();
    ResetOptions();
    WriteHeader("Update");
    SavePosition();
    // An inner call must not reach BeginUpdating: it would read the caption "Updating" and save
    // that over the real one. The flag is copied once so that the begin and end steps agree.
    const bool nested = batch;
    BeginPass();
    if (!nested) BeginUpdating();
    SettingsPasses(true);
    // An error in the settings keeps every block untouched, since the blocks would be filled from
    // wrong options. The closing steps below still run, so the screen, caption and position come
    // back.
    if (!error_seen) {
        BlockPasses(kUpdate);
        if (opt.update_sheet) KeepOtherSheets();
        // Run markers come last, when this workbook's own blocks are done, because they open and
        // activate other workbooks. In a batch they are skipped, so an opened workbook cannot
        // start further runs.
        if (!batch) RunPass();
    }
    if (!nested) EndUpdating();
    EndPass();
    RestorePosition();
    FinishStatus();
}

// Follows the order of Update without the screen handling and the run markers. RunWorkbook also
// calls it, on a workbook it has just opened, so it works on whichever workbook is active.
void FastFetch::Clear() {
    CreateQuorin();
    ResetOptions();
    WriteHeader("Clear");
    SavePosition();
    BeginPass();
    SettingsPasses(false);
    if (!error_seen) {
        BlockPasses(kClear);
        if (opt.update_sheet) KeepOtherSheets();
    }
    EndPass();
    RestorePosition();
    FinishStatus();
}

// Works as a switch: the first call draws frames, and the next finds them, deletes them and draws
// nothing.
void FastFetch::Preview() {
    CreateQuorin();
    ResetOptions();
    WriteHeader("Preview");
    SavePosition();
    BeginPass();
    if (!SnapshotValid()) SnapshotValues();
    // Once any frame has been deleted the call is a removal, so neither the settings nor the
    // markers are read.
    if (!RemoveFrames()) {
        SettingsPasses(false);
        if (!error_seen) BlockPasses(kPreview);
    }
    EndPass();
    RestorePosition();
    FinishStatus();
}

// Used when only one sheet is updated. It visits the sheets other than start_sheet and copies the
// value held for each marker formula from kept_values into formula_values, with the formula text
// as the key in both.
void FastFetch::KeepOtherSheets() {
    const DispatchPtr sheets = Obj(Obj(excel, "ActiveWorkbook"), "Worksheets");
    const std::string start = Text(start_sheet, "Name");
    const int count = Int(sheets, "Count");
    for (int i = 1; i <= count; ++i) {
        const DispatchPtr sheet = Obj(sheets, "Item", {I(i)});
        if (Text(sheet, "Name") == start) continue;
        Do(sheet, "Activate");
        const DispatchPtr range = Obj(sheet, "Range", {S(opt.range)});
        DispatchPtr first, cell;
        int found = 0;
        while (FindNextMarker("=Quorin", range, first, cell, found)) {
            const std::string formula = CellFormula(cell);
            const QuorinParm* kept = kept_values.Item(std::string_view(formula));
            if (!kept) return;
            formula_values.Add(formula, kept->Parm);
        }
    }
}

// Deletes the line shapes in the frame colour on each sheet NextSheet yields, and returns true if
// at least one went. Preview relies on that result to choose between removing and drawing.
bool FastFetch::RemoveFrames() {
    int removed = 0, sheets = 0;
    DispatchPtr sheet;
    while (NextSheet(sheets, sheet)) {
        const DispatchPtr shapes = Obj(sheet, "Shapes");
        // Counts down because a deletion renumbers the shapes after it. Going up, deleting shape 2
        // would turn shape 3 into the new 2, and the loop would step over it.
        for (int i = Int(shapes, "Count"); i >= 1; --i) {
            const DispatchPtr shape = Obj(shapes, "Item", {I(i)});
            if (Int(shape, "Type") != kLineShape) continue;
            if (Int(Obj(Obj(shape, "Line"), "ForeColor"), "RGB") != kFrameColour) continue;
            // Only deletions that succeed are counted, so if none can be deleted Preview goes on
            // to draw.
            if (Do(shape, "Delete").ok()) ++removed;
        }
    }
    return removed > 0;
}

// Draws the outline as four separate line shapes over the cells, leaving cell contents and borders
// as they are. Both corners are inclusive, so a single cell has r1 equal to r2 and c1 equal to c2.
void FastFetch::DrawFrame(const DispatchPtr& sheet, int r1, int c1, int r2, int c2) {
    // The two false arguments ask for a relative address without dollar signs. Rows 3 to 5 and
    // columns 2 to 4 give "B3" and "D5", joined below to "B3:D5".
    auto address = [&](int r, int c) {
        return Text(Obj(sheet, "Cells", {I(r), I(c)}), "Address", {B(false), B(false)});
    };
    const DispatchPtr range = Obj(sheet, "Range", {S(address(r1, c1) + ":" + address(r2, c2))});
    // Reads a measure of the range as a double, whatever numeric type Excel returns; a failed call
    // or conversion counts as 0.
    auto number = [&](const char* name) {
        const CallResult r = Do(range, name);
        Variant v;
        return r.ok() && com::ChangeType(r.value, VarType::R8, v) == com::hr::Ok ? v.real_value()
                                                                                 : 0.0;
    };
    const double l = number("Left"), t = number("Top"), w = number("Width"), h = number("Height");
    const DispatchPtr shapes = Obj(sheet, "Shapes");
    // Each row is one edge as x1, y1, x2, y2, going round from the top left corner: top, right,
    // bottom, left. With l 10, t 20, w 100 and h 30, the right edge runs from (110, 20) to (110,
    // 50).
    const double points[4][4] = {
        {l, t, l + w, t}, {l + w, t, l + w, t + h}, {l + w, t + h, l, t + h}, {l, t + h, l, t}};
    for (const auto& p : points) {
        const DispatchPtr line =
            Obj(Obj(shapes, "AddLine",
                    {Variant::R8(p[0]), Variant::R8(p[1]), Variant::R8(p[2]), Variant::R8(p[3])}),
                "Line");
        SetProp(Obj(line, "ForeColor"), "RGB", I(kFrameColour));
        SetProp(line, "DashStyle", I(kSolidLine));
        SetProp(line, "Weight", Variant::R8(2));
    }
}

// Handles the data markers. An update leaves the whole block to FetchData, while clear and preview
// fetch no values and only work out the block's size from the marker's arguments, the frequency
// and the period range.
void FastFetch::DataPass(int mode) {
    int sheets = 0;
    DispatchPtr sheet;
    while (NextSheet(sheets, sheet)) {
        const DispatchPtr range = Obj(sheet, "Range", {S(opt.range)});
        Do(sheet, "Activate");
        DispatchPtr first, cell;
        int found = 0;
        while (FindNextMarker("=QuorinData(", range, first, cell, found)) {
            LogCell(sheet, cell);
            // These members tell the other methods which marker is being worked on, so they are
            // set before the arguments are parsed and the data fetched.
            current_sheet = sheet;
            current_cell = cell;
            current_row = Int(cell, "Row");
            current_column = Int(cell, "Column");
            const std::string formula = CellFormula(cell);
            ParseDataArguments(MarkerArguments(cell));
            // The value stored under the formula is what stands for the marker itself. A failed
            // fetch stores the formula's own text. With both dates and names shown, the marker
            // sits in the corner where the header row and column cross, which stays empty.
            if (mode == kUpdate) {
                if (!FetchData())
                    formula_values.Add(formula, S(formula));
                else if (show_dates && show_names)
                    formula_values.Add(formula, S(""));
                continue;
            }
            // The frequency has to be set before the periods, and both before the period range is
            // queried, because the block's length depends on them. A failure is logged on the
            // marker's cell and the next marker is taken.
            if (Int(quorin, "setFrequency", {S(request.frequency)}) == 0) {
                CellError(cell, "Cannot set frequency " + request.frequency);
                continue;
            }
            if (!SetPeriods(request.start, request.end)) {
                CellError(cell, "Cannot set period " + request.start + " " + request.end);
                continue;
            }
            // The end period is included, hence the added 1: periods 100 to 111 make 12. A single
            // value takes one place whatever the range.
            const int periods =
                single_value ? 1
                             : Int(quorin, "queryPeriodEnd") - Int(quorin, "queryPeriodStart") + 1;
            const int items = static_cast<int>(request.expressions.size());
            const int dates = show_dates ? 1 : 0, names = show_names ? 1 : 0,
                      labels = show_labels ? 1 : 0;
            // Three expressions over 12 periods with names and dates but no labels take 13 rows by
            // 4 columns when running down, and 4 rows by 13 columns when running across. FetchData
            // must lay out the same shape, or clear and preview would miss part of it.
            const int rows = across ? items + dates : periods + names + labels;
            const int columns = across ? periods + names + labels : items + dates;
            // A marker with no expressions and no dates has a size of 0 and is skipped, as is a
            // block that does not fit.
            if (rows <= 0 || columns <= 0 || !BlockFits(current_row, current_column, rows, columns))
                continue;
            if (mode == kPreview) {
                DrawFrame(sheet, current_row, current_column, current_row + rows - 1,
                          current_column + columns - 1);
                continue;
            }
            // Only clear gets this far. The marker's own cell is the one at r 0, c 0, and goes
            // through PutCell like the rest.
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c)
                    PutCell(current_row + r, current_column + c, S(""));
        }
    }
}

// Writes one name per expression in a single row or column starting at the marker. The names are
// made from the expression text alone, so no series is looked up. The callback returns true on
// every path, so a marker that is skipped does not hold up those after it.
void FastFetch::NamesPass(int mode) {
    MarkerPass("=QuorinNames(", [&](const DispatchPtr& cell) {
        current_sheet = Obj(excel, "ActiveSheet");
        current_cell = cell;
        current_row = Int(cell, "Row");
        current_column = Int(cell, "Column");
        const std::string args = MarkerArguments(cell);
        const SeriesItems items = SplitSeriesList(MarkerArgument(1, args));
        const bool run_across = IsAcross(MarkerArgument(2, args), false);
        const int n = static_cast<int>(items.expressions.size());
        if (n == 0) return true;
        // The block is one cell thick, so only one of the two ends moves. Four names from row 2,
        // column 3 end at row 5, column 3 when running down, or at row 2, column 6 when running
        // across.
        const int last_row = current_row + (run_across ? 0 : n - 1);
        const int last_column = current_column + (run_across ? n - 1 : 0);
        if (!BlockFits(current_row, current_column, last_row - current_row + 1,
                       last_column - current_column + 1))
            return true;
        if (mode == kPreview) {
            DrawFrame(current_sheet, current_row, current_column, last_row, last_column);
            return true;
        }
        const int name_style = NameStyleIndex(MarkerArgument(3, args));
        const int text_style = TextStyleIndex(MarkerArgument(4, args));
        for (int i = 0; i < n; ++i) {
            const std::string text =
                mode == kClear
                    ? ""
                    : ApplyTextStyle(ApplyNameStyle(items.expressions[static_cast<std::size_t>(i)],
                                                    name_style),
                                     text_style);
            PutCell(current_row + (run_across ? 0 : i), current_column + (run_across ? i : 0),
                    S(text));
        }
        return true;
    });
}

// Writes the dates of a period range without any series behind them. Clear and preview go through
// the same frequency, period and compute steps, because the number of dates is known only
// afterwards.
void FastFetch::DatesPass(int mode) {
    MarkerPass("=QuorinDates(", [&](const DispatchPtr& cell) {
        current_sheet = Obj(excel, "ActiveSheet");
        current_cell = cell;
        current_row = Int(cell, "Row");
        current_column = Int(cell, "Column");
        const std::string args = MarkerArguments(cell);
        const bool run_across = IsAcross(MarkerArgument(1, args), true);
        std::string frequency = MarkerArgument(3, args);
        // Frequency, start and end each fall back to the option on their own, so a marker may give
        // a start and take its end from the settings.
        if (frequency.empty()) frequency = opt.frequency;
        if (Int(quorin, "setFrequency", {S(frequency)}) == 0) {
            CellError(cell, "Set Frequency " + frequency + " failed");
            return true;
        }
        std::string start = MarkerArgument(4, args), end = MarkerArgument(5, args);
        if (start.empty()) start = opt.period1;
        if (end.empty()) end = opt.period2;
        if (!SetPeriods(start, end)) {
            CellError(cell, "Set Period " + start + " " + end + " failed");
            return true;
        }
        // Computing the constant 0 gives a result that covers the chosen periods, from which the
        // dates are then read. Success is exactly -1 here, unlike setFrequency, where 0 means
        // failure and anything else passes.
        if (Int(quorin, "compute", {S("0")}) != -1) {
            CellError(cell, "Unknown error");
            return true;
        }
        const int periods = Int(quorin, "computePeriodCount");
        if (periods <= 0) return true;
        const int rows = run_across ? 1 : periods, columns = run_across ? periods : 1;
        if (!BlockFits(current_row, current_column, rows, columns)) return true;
        if (mode == kPreview) {
            DrawFrame(current_sheet, current_row, current_column, current_row + rows - 1,
                      current_column + columns - 1);
            return true;
        }
        // Dates are formatted with the frequency of the computed result, not with the text the
        // marker asked for.
        const int f = Int(quorin, "computeFrequency");
        const std::string style = MarkerArgument(2, args);
        for (int i = 1; i <= periods; ++i) {
            const int row = current_row + (run_across ? 0 : i - 1);
            const int column = current_column + (run_across ? i - 1 : 0);
            if (mode == kClear) {
                PutCell(row, column, S(""));
                continue;
            }
            // computePeriod counts from 0 while i counts from 1. For three periods the indexes are
            // 0, 1, 2 in ascending order and 2, 1, 0 in descending order; the cells are filled in
            // the same order either way.
            const int period =
                Int(quorin, "computePeriod", {I(periods_ascending ? i - 1 : periods - i)});
            WriteDateCell(row, column, f, period, style);
        }
        return true;
    });
}

// Fills a table of series against fields, with one series per row when running down and one per
// column when running across. The size follows from the two argument lists alone, so clear and
// preview ask nothing of the series.
void FastFetch::DetailPass(int mode) {
    MarkerPass("=QuorinFindDetail(", [&](const DispatchPtr& cell) {
        current_sheet = Obj(excel, "ActiveSheet");
        current_cell = cell;
        current_row = Int(cell, "Row");
        current_column = Int(cell, "Column");
        const std::string args = MarkerArguments(cell);
        const std::string list = MarkerArgument(1, args), fields = MarkerArgument(2, args);
        const int series_count = CountArguments(list), field_count = CountArguments(fields);
        if (series_count == 0) {
            CellError(cell, "No series");
            return true;
        }
        if (field_count == 0) {
            CellError(cell, "No fields");
            return true;
        }
        const bool run_across = IsAcross(MarkerArgument(3, args), true);
        const int rows = run_across ? field_count : series_count;
        const int columns = run_across ? series_count : field_count;
        if (!BlockFits(current_row, current_column, rows, columns)) return true;
        if (mode == kPreview) {
            DrawFrame(current_sheet, current_row, current_column, current_row + rows - 1,
                      current_column + columns - 1);
            return true;
        }
        // Turns series i and field j, both counted from 1, into a cell. For a marker at row 5,
        // column 2, series 2 and field 3 land at row 7, column 3 when running across, and at row
        // 6, column 4 when running down. Clear and update share it, so they touch the same cells.
        auto place = [&](int i, int j, int& row, int& column) {
            row = current_row + (run_across ? j - 1 : i - 1);
            column = current_column + (run_across ? i - 1 : j - 1);
        };
        if (mode == kClear) {
            for (int i = 1; i <= series_count; ++i)
                for (int j = 1; j <= field_count; ++j) {
                    int row = 0, column = 0;
                    place(i, j, row, column);
                    PutCell(row, column, S(""));
                }
            return true;
        }
        Do(quorin, "remoteIndexSeries", {S(list)});
        // The fifth argument is both the text style and the date style of the date fields; a
        // text style's name is no date format, so those dates then take the option's style.
        const std::string style_argument = MarkerArgument(5, args);
        const int text_style = TextStyleIndex(style_argument);
        const std::string style_text =
            ChoiceIndex(kTextStyles, style_argument) != 0 ? "" : style_argument;
        // The order is tied to the case numbers below: ChoiceIndex returns the position in this
        // list, counted from 1, so "Version" reaches case 4. A new field belongs at the end, with
        // a case of its own.
        constexpr const char* kFields =
            "Label,Bank,Name,Version,Series,Source,Updated,Frequency,StartDate,EndDate";
        auto styled = [&](const std::string& text) { return S(ApplyTextStyle(text, text_style)); };
        // Excel breaks lines within a cell on the line feed alone, so the carriage returns of
        // multi-line texts are dropped.
        auto no_cr = [](std::string text) {
            std::erase(text, '\r');
            return text;
        };
        for (int i = 1; i <= series_count; ++i) {
            const std::string series = Element(list, i);
            // This call also selects the series that the seriesXxx properties below describe, so
            // it must come before the field loop, and nothing in that loop may select another one.
            const bool found = !series.empty() && Int(quorin, "series", {S(series)}) != 0;
            for (int j = 1; j <= field_count; ++j) {
                int row = 0, column = 0;
                place(i, j, row, column);
                // An empty element, as in "a,,b", keeps its place in the table with blank cells,
                // while a series that is not found shows the missing text in all its fields.
                if (series.empty()) {
                    PutCell(row, column, S(""));
                    continue;
                }
                if (!found) {
                    PutCell(row, column, S(opt.missing));
                    continue;
                }
                const int frequency = Int(quorin, "seriesFrequency");
                switch (ChoiceIndex(kFields, Element(fields, j))) {
                    case 1:
                        PutCell(row, column, styled(no_cr(Text(quorin, "seriesCaption"))), true);
                        break;
                    case 2:
                        PutCell(row, column, styled(Text(quorin, "seriesBank")));
                        break;
                    case 3:
                        PutCell(row, column, styled(Text(quorin, "seriesName")));
                        break;
                    case 4:
                        PutCell(row, column, styled(Text(quorin, "seriesVersion")));
                        break;
                    case 5:
                        PutCell(
                            row, column,
                            styled(Text(quorin, "seriesBank") + ":" + Text(quorin, "seriesName") +
                                   "." + Text(quorin, "seriesVersion")));
                        break;
                    case 6:
                        PutCell(row, column, styled(no_cr(Text(quorin, "seriesSource"))), true);
                        break;
                    case 7:
                        // The update stamp is a day, whatever the series' own frequency, so it is
                        // written as a daily period. The start and end dates below are counted in
                        // the series' frequency and need that one.
                        WriteDateCell(row, column, kDailyAllDays, Int(quorin, "seriesUpdated"),
                                      style_text);
                        break;
                    case 8:
                        PutCell(row, column,
                                styled(Text(quorin, "formatFrequency", {I(frequency)})));
                        break;
                    case 9:
                        WriteDateCell(row, column, frequency, Int(quorin, "seriesPeriodStart"),
                                      style_text);
                        break;
                    case 10:
                        WriteDateCell(row, column, frequency, Int(quorin, "seriesPeriodEnd"),
                                      style_text);
                        break;
                    default:
                        // A field name that is not in kFields shows the missing text and leaves
                        // the other fields unaffected.
                        PutCell(row, column, S(opt.missing));
                }
            }
        }
        return true;
    });
}

// Runs the workbooks named by the run markers of the active workbook, then puts back the state the
// inner Clear and Update calls have changed: active workbook, options, saved position and the
// batch flag.
void FastFetch::RunPass() {
    if (edition.web) return;
    QuorinStrings formulas;
    // The formulas are collected before any is run, because opening a workbook changes the active
    // one while the marker search is still under way.
    MarkerPass("=QuorinRun(", [&](const DispatchPtr& cell) {
        formulas.Add(CellFormula(cell));
        return true;
    });
    if (formulas.Count() == 0) return;
    // From here on the Update calls made by RunWorkbook count as nested; the flag is dropped only
    // when everything has been restored.
    batch = true;
    const bool functions = opt.functions, update_sheet = opt.update_sheet;
    opt.functions = opt.update_sheet = false;
    const DispatchPtr book = Obj(excel, "ActiveWorkbook"), sheet = Obj(excel, "ActiveSheet"),
                      cell = Obj(excel, "ActiveCell");
    // Each inner Clear and Update saves a position of its own over these members. The outer Update
    // still needs the first one for its RestorePosition.
    const DispatchPtr saved_sheet = pos_sheet, saved_cell = pos_cell;
    for (int i = 1; i <= formulas.Count(); ++i)
        RunWorkbook(formulas.Item(i));
    // The order matters: Excel can activate a cell only on the active sheet, and the sheet has to
    // belong to the workbook brought forward first.
    Do(book, "Activate");
    Do(sheet, "Activate");
    Do(cell, "Activate");
    opt.functions = functions;
    opt.update_sheet = update_sheet;
    InitializeWorkbook();
    pos_sheet = saved_sheet;
    pos_cell = saved_cell;
    batch = false;
}

// Opens one workbook, optionally clears it, sets its assign markers, updates it, prints, saves and
// closes it. A file that cannot be found or opened ends the run of this marker; later failures are
// reported and the remaining steps still take place.
void FastFetch::RunWorkbook(const std::string& formula) {
    const std::string args = ArgumentText(formula);
    std::string file = MarkerArgument(1, args);
    // A name without any dot gets the default extension: "sales" becomes "sales.xls", while
    // "sales.xlsx" stays as it is.
    if (file.find('.') == std::string::npos) file += ".xls";
    const std::string assignments = MarkerArgument(2, args);
    const std::string print = MarkerArgument(3, args);
    const std::string clear = MarkerArgument(4, args);
    const std::string path = LocateFile(file);
    if (path.empty()) {
        RunError("Cannot find " + file);
        return;
    }
    const DispatchPtr book = Obj(Obj(excel, "Workbooks"), "Open", {S(path)});
    if (!book) {
        RunError("Cannot open " + file);
        return;
    }
    // Opening has made the new workbook the active one, which is what Clear and the later Update
    // work on.
    if (ParseBoolean(clear, opt.clear)) Clear();
    const int count = CountArguments(assignments);
    for (int i = 1; i <= count; ++i) {
        const std::string assignment = Element(assignments, i);
        if (assignment.empty()) continue;
        // Splits at the first equals sign, so "Filter=a=b" gives the name "Filter" and the value
        // "a=b". Without a sign, or with either side empty, the assignment is reported as failed.
        const std::size_t eq = assignment.find('=');
        const std::string name = eq == std::string::npos ? "" : Trim(assignment.substr(0, eq));
        const std::string value = eq == std::string::npos ? "" : Trim(assignment.substr(eq + 1));
        bool assigned = false;
        if (!name.empty() && !value.empty()) {
            int sheets = 0;
            DispatchPtr sheet;
            while (!assigned && NextSheet(sheets, sheet)) {
                const DispatchPtr range = Obj(sheet, "Range", {S(opt.range)});
                DispatchPtr first, cell;
                int found = 0;
                // The search ends with the first matching marker that accepts the new formula, so
                // its rewritten cell cannot upset the search. A marker that refuses the formula is
                // passed over for the next match.
                while (!assigned && FindNextMarker("=QuorinAssign(", range, first, cell, found)) {
                    if (!SameText(MarkerArgument(1, ArgumentText(CellFormula(cell))), name))
                        continue;
                    assigned = SetProp(cell, "Formula",
                                       S("=QuorinAssign(\"" + name + "\", \"" + value + "\")"));
                }
            }
        }
        if (!assigned) RunError("Cannot assign " + assignment);
    }
    // Must follow the assignments, so that the passes read the new values.
    Update();
    if (!print.empty()) {
        bool printed = true;
        const DispatchPtr sheets = Obj(book, "Worksheets");
        if (print == "*") {
            const int n = Int(sheets, "Count");
            // PrintOut stands before "&& printed" so that it is called for every sheet even after
            // one has failed; the other way round, the first failure would stop the printing.
            for (int i = 1; i <= n; ++i)
                printed = Do(Obj(sheets, "Item", {I(i)}), "PrintOut").ok() && printed;
        } else {
            const int n = CountArguments(print);
            for (int i = 1; i <= n; ++i)
                if (const std::string name = Element(print, i); !name.empty())
                    printed = Do(Obj(sheets, "Item", {S(name)}), "PrintOut").ok() && printed;
        }
        if (!printed) RunError("Cannot print " + file);
    }
    if (!Do(book, "Save").ok()) RunError("Cannot save " + file);
    if (!Do(book, "Close").ok()) RunError("Cannot close " + file);
}

}  // namespace addin

namespace addin {

namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

// Rewrites the series markers of the older form into data markers, and drops the options that
// form had and this one has not.
void FastFetch::Convert() {
    CreateQuorin();
    Links();
    SavePosition();
    // Walks the sheets of the active workbook and hands each marker found to the handler. A
    // handler that returns false ends the work on that sheet, since a marker that could not be
    // removed would be found again at once; the guard bounds the loop as well.
    auto sweep = [&](const std::string& marker, auto handler) {
        const DispatchPtr sheets = Obj(Obj(excel, "ActiveWorkbook"), "Worksheets");
        const int count = Int(sheets, "Count");
        for (int i = 1; i <= count; ++i) {
            const DispatchPtr sheet = Obj(sheets, "Item", {I(i)});
            Do(sheet, "Activate");
            const DispatchPtr range = Obj(sheet, "Range", {S(opt.range)});
            // Each rewrite removes the marker found, so the search starts over until none is left.
            for (int guard = 0; guard < 100000; ++guard) {
                DispatchPtr first, cell;
                int found = 0;
                if (!FindNextMarker(marker, range, first, cell, found)) break;
                if (!handler(sheet, cell)) break;
            }
        }
    };
    // Replaces one older marker with a data marker. The arguments are read before the cell is
    // emptied, and the cell is emptied before the new formula is written, because the new marker
    // may belong in another cell and the old one must not be found again.
    auto data_marker = [&](const DispatchPtr& sheet, const DispatchPtr& cell, bool converted) {
        const int row = Int(cell, "Row"), column = Int(cell, "Column");
        const std::string args = ArgumentText(CellFormula(cell));
        if (!SetProp(cell, "Formula", S(""))) return false;
        SetProp(cell, "Value", S(""));
        std::string list = MarkerArgument(1, args);
        const std::string direction = MarkerArgument(2, args);
        // The converting form has two more arguments ahead of the frequency, so frequency, start,
        // end and include are arguments 5 to 8 there and 3 to 6 in the plain form.
        const int base = converted ? 5 : 3;
        const std::string frequency = MarkerArgument(base, args),
                          start = MarkerArgument(base + 1, args),
                          end = MarkerArgument(base + 2, args),
                          include = MarkerArgument(base + 3, args);
        if (converted) list = ConvertList(list, MarkerArgument(3, args));
        const bool names = SameText(include, "Both") || SameText(include, "Names");
        const bool dates = SameText(include, "Both") || SameText(include, "Dates");
        const bool run_across = SameText(direction, "Across");
        // The positions must match what the data marker expects. The six commas after the end
        // period leave arguments 5 to 9 empty, so names are argument 10, dates 11, a fixed "No" 12
        // and the direction 13.
        const std::string formula = "=QuorinData(" + Quoted(list) + "," + Quoted(frequency) + "," +
                                    Quoted(start) + "," + Quoted(end) + ",,,,,," +
                                    Quoted(names ? "Yes" : "No") + "," +
                                    Quoted(dates ? "Yes" : "No") + "," + Quoted("No") + "," +
                                    Quoted(run_across ? "Across" : "Down") + ")";
        int r = row, c = column;
        // The new block begins with its headers, so the marker moves back to keep the first value
        // in the old marker's cell. From C5 running down, names alone move it to C4, dates alone
        // to B5, and both to B4; running across, names and dates swap directions.
        if (names) (run_across ? c : r) -= 1;
        if (dates) (run_across ? r : c) -= 1;
        // Row and column are held at 1 or more, as a sheet has no cell before the first.
        const DispatchPtr target = Obj(sheet, "Cells", {I(std::max(r, 1)), I(std::max(c, 1))});
        return SetProp(target, "Formula", S(formula));
    };
    sweep("QuorinGetSeries(", [&](const DispatchPtr& sheet, const DispatchPtr& cell) {
        return data_marker(sheet, cell, false);
    });
    sweep("QuorinGetConvert(", [&](const DispatchPtr& sheet, const DispatchPtr& cell) {
        return data_marker(sheet, cell, true);
    });
    // Options of the older form are emptied; the others stay, so the sweep walks them once.
    const DispatchPtr sheets = Obj(Obj(excel, "ActiveWorkbook"), "Worksheets");
    const int count = Int(sheets, "Count");
    for (int i = 1; i <= count; ++i) {
        const DispatchPtr sheet = Obj(sheets, "Item", {I(i)});
        Do(sheet, "Activate");
        const DispatchPtr range = Obj(sheet, "Range", {S(opt.range)});
        // The cells are gathered first and emptied after the search, because emptying one during
        // it would take away a cell the search may need to find its way back to.
        std::vector<DispatchPtr> drop;
        DispatchPtr first, cell;
        int found = 0;
        while (FindNextMarker("QuorinOption(", range, first, cell, found)) {
            const std::string keyword = MarkerArgument(1, ArgumentText(CellFormula(cell)));
            for (const char* old : {"Include", "Labels", "ConvertMethod", "Convert Method",
                                    "ConvertShift", "Convert Shift"})
                if (SameText(keyword, old)) drop.push_back(cell);
        }
        for (const auto& c : drop)
            SetProp(c, "Formula", S(""));
    }
    RestorePosition();
}

}  // namespace addin
