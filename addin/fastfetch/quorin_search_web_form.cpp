// The form is laid out in twips like the local search form; its two pages are the controls shown
// under each tab. The grid's texts are the banks' state: sorting moves them between rows and the
// row flags with them, and each sorted row remembers the row it came from.
#include "addin/fastfetch/quorin_search_web_form.h"

#include <algorithm>
#include <iterator>

#include "addin/common/general.h"
#include "addin/fastfetch/lite_calls.h"
#include "addin/fastfetch/quorin_search_form.h"
#include "addin/fastfetch/tool_tip.h"
#include "platform/ui/control.h"
#include "platform/ui/grid.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_types.h"

namespace addin {

namespace ui = quorin::ui;
namespace com = quorin::com;

namespace {

// Each value also serves as the index of its "cmdMax" menu item, so adding a limit here adds its
// menu entry too. LoadSearchOptions accepts a stored limit only if it is in this list: a stored
// 300 becomes 200.
constexpr int kMaxima[] = {50, 100, 200, 500, 1000, 2000};
constexpr int kDefaultMaximum = 200;
// Separates the fields of the bank list, and a series name from its label in a search answer.
constexpr char kFieldMark = '\xff';
// In twips. The grid starts at 480 and the first input row at 3660, so the full grid ends at 3495,
// while the shortened one ends at 2010 and leaves room for the description tip.
constexpr int kGridHeight = 3015, kGridHeightWithTips = 1530;
// Column 0 is a blank margin, 1 the bank id, 2 its label. Column 3 stores the description for
// ShowBankTip and is too narrow to be read in the grid itself.
constexpr int kColWidths[] = {120, 1500, 6200, 100};
constexpr ui::Color kCategoryBack = ui::Rgb(245, 245, 220);
constexpr ui::Color kOtherSource = ui::Rgb(0, 0, 128);

com::Variant S(const std::string& text) {
    return com::Variant::Str(text);
}
com::Variant I(int value) {
    return com::Variant::I4(value);
}

// The page name goes into the tag, which ShowPage uses to decide visibility. A control with an
// empty tag is left alone when the tab changes.
template <typename T>
T& Place(ui::Form& form, ui::ControlKind kind, const char* name, int left, int top, int width,
         int height, const char* page, ui::Control* in = nullptr) {
    T& c = form.Add<T>(kind, name, -1, in);
    c.left = left, c.top = top, c.width = width, c.height = height;
    c.tag = page;
    return c;
}

// The state of one showing of the form.
class WebSearchForm {
  public:
    WebSearchForm(ui::Form& form, com::DispatchPtr quorin, Clock clock)
        : form_(form), quorin_(std::move(quorin)), clock_(std::move(clock)) {}
    // Comma-separated series names. Empty means that the user cancelled, which is how the caller
    // tells the two endings apart.
    std::string result;
    // Set by Ok only, so it has meaning only when result is not empty.
    int frequency_index = 0;

    void FirstShow();
    bool LoadWebBanks();
    void ClickBanks();
    void ToggleSort();
    void SortBankGroups();
    void RestoreBankOrder();
    void ShowLabels(bool on);
    void Search();
    void Add();
    void Remove();
    void Move(int step);
    void ClearGathered();
    void Ok();
    void Cancel();
    void TabChanged();
    void SetMaximum(int maximum);
    void ShowTips(bool on);
    void TipsMenu();
    void HistoryMenu();
    void ChooseHistory(int k);
    void MakeTips();
    void DestroyTips();
    void HoverGrid(int button, int x, int y);
    void ShowBankTip();
    void HideBankTip();
    void ShowSeriesTip(bool gathered, int position);
    void HideSeriesTip();
    void HoverList(bool gathered, int button, int y);
    void ShowOverflowTip(bool gathered, int position);

  private:
    ui::Grid& Grid() { return form_.Get<ui::Grid>("gridBanks"); }
    ui::ListBox& List(const char* name) { return form_.Get<ui::ListBox>(name); }
    ui::TextBox& Box(const char* name) { return form_.Get<ui::TextBox>(name); }
    ui::Menu& Menu(const char* name, int index = -1) { return form_.Get<ui::Menu>(name, index); }
    void ShowPage(int page);
    void LoadSearchOptions();
    void SaveSearchOptions();
    void ToggleBankRow(int row);
    void PaintBankRow(int row);
    bool RunWebSearch();
    // The runs of bank rows between category rows: first row and count.
    std::vector<std::pair<int, int>> Groups() const;
    void Refill(ui::ListBox& visible, ui::ListBox& from);
    // Returns false so that a failing check can report and leave in one statement. The focus moves
    // only to a control that is enabled and visible; otherwise it stays where it is.
    bool Notice(const std::string& text, ui::Control* focus = nullptr) {
        ShowNotice(text);
        if (focus != nullptr && focus->enabled() && focus->visible) form_.SetFocus(*focus);
        return false;
    }

    ui::Form& form_;
    com::DispatchPtr quorin_;
    Clock clock_;
    int maximum_ = kDefaultMaximum;
    // Governs the bank descriptions only. Series descriptions and overflow tips appear whatever
    // its value.
    bool tips_ = false;
    bool labels_ = false;
    // Until the banks are loaded this is only the wish read from the options; afterwards it tells
    // whether the grid rows are in sorted order.
    bool sorted_ = false;
    // Keeps ShowPage from uncovering a grid that has no banks in it.
    bool loaded_ = false;
    int page_ = 0;
    // The row the bank tip was last handled for, or -1 after the tip was hidden. It spares work
    // while the pointer moves within one row.
    int last_bank_row_ = 1;
    // Parallel to the grid: element r describes grid row r. Whatever moves texts between rows must
    // move chosen_ and own_ with them. category_ stays put, because rows move only inside their
    // group.
    std::vector<bool> category_, chosen_, own_;
    // For a sorted row, the row it held before the sort. Filled only for groups of two or more
    // banks, and read only while sorted_ is true.
    std::vector<int> home_;
    TipHandle bank_tip_ = 0, series_tip_ = 0;
    TipHandle overflow_tips_[2] = {0, 0};  // the found list's and the gathered list's
    int last_overflow_[2] = {-1, -1};
    // With description_ this is a cache of one entry: the name whose description was fetched last.
    // An empty name forces a new fetch.
    std::string last_series_;
    std::string description_;
};

// Needs the finished controls, since the tips are bound to them and take their widths from them.
// At 15 twips per pixel the grid's 8220 twips give a tip width of (8220 - 180) / 15 = 536 pixels.
void WebSearchForm::MakeTips() {
    const ui::Color colour = ui::SystemButtonFace;
    bank_tip_ = CreateTrackingTip(Grid());
    SetTipMaxWidth(bank_tip_, (Grid().width - 180) / ui::TwipsPerPixel);
    SetTipBackColor(bank_tip_, colour);
    RemoveTipBorder(bank_tip_);
    auto& frame = form_.Get("fraSeries");
    series_tip_ = CreateTrackingTip(frame);
    SetTipMaxWidth(series_tip_, (frame.width - 180) / ui::TwipsPerPixel);
    SetTipBackColor(series_tip_, colour);
    RemoveTipBorder(series_tip_);
    for (int k = 0; k < 2; ++k) {
        overflow_tips_[k] = CreateTrackingTip(List(k == 0 ? "lstSeries" : "lstResult"));
        SetTipMaxWidth(overflow_tips_[k], -1);
        last_overflow_[k] = -1;
    }
}

// Zero marks a tip as absent, which ShowTips and HideSeriesTip test before using the bank and
// series handles.
void WebSearchForm::DestroyTips() {
    DestroyTip(bank_tip_);
    DestroyTip(series_tip_);
    bank_tip_ = series_tip_ = 0;
    for (TipHandle& tip : overflow_tips_) {
        DestroyTip(tip);
        tip = 0;
    }
}

// Shows the controls tagged for the page and hides those of the other one.
void WebSearchForm::ShowPage(int page) {
    page_ = page;
    for (ui::Control* c : form_.Controls()) {
        if (c->tag == "page0") c->visible = page == 0;
        if (c->tag == "page1") c->visible = page == 1;
    }
    // Must follow the loop, which has just shown the grid along with the rest of page 0. Without
    // banks the grid has to stay hidden so that the message in "lblBanks" can be seen.
    Grid().visible = page == 0 && loaded_;
}

// Runs before the banks are loaded. A missing flag is read as an empty text and counts as false.
void WebSearchForm::LoadSearchOptions() {
    const std::string file = OptionFileForReading();
    const auto flag = [&](const char* key) {
        return ParseBoolean(ReadIniString(kSearchWebSection, key, "", file), false);
    };
    ShowTips(flag("Tip"));
    ShowLabels(flag("Labels"));
    // Only the wish is stored here, as there are no rows to sort yet; LoadWebBanks carries it out.
    sorted_ = flag("Sort");
    Menu("cmdSort").checked = sorted_;
    const int maximum = ReadIniInteger(kSearchWebSection, "MaxSeries", kDefaultMaximum, file);
    SetMaximum(std::find(std::begin(kMaxima), std::end(kMaxima), maximum) != std::end(kMaxima)
                   ? maximum
                   : kDefaultMaximum);
    ShowKeywordHistory(form_, kSearchWebSection, file);
}

// Called from Ok alone, so menu choices made in a form that is then cancelled are not kept.
void WebSearchForm::SaveSearchOptions() {
    const std::string file = OptionFileForWriting();
    WriteIniString(kSearchWebSection, "Tip", tips_ ? "True" : "False", file);
    WriteIniString(kSearchWebSection, "Labels", labels_ ? "True" : "False", file);
    WriteIniString(kSearchWebSection, "Sort", sorted_ ? "True" : "False", file);
    WriteIniString(kSearchWebSection, "MaxSeries", std::to_string(maximum_), file);
    std::vector<std::string> history;
    // The menu captions are the working copy of the history. Item 0 is not part of it, so entries
    // count from 1.
    for (int j = 1; j <= kHistoryEntries; ++j)
        history.push_back(Menu("cmdSearch", j).caption);
    const std::vector<std::string> next = NextKeywordHistory(Box("txtKeywords").text(), history);
    // All slots are written, the unused ones as empty texts, so that a shorter history leaves no
    // old entry behind in the file.
    for (int k = 1; k <= kHistoryEntries; ++k)
        WriteIniString(
            kSearchWebSection, "Search" + std::to_string(k),
            k <= static_cast<int>(next.size()) ? next[static_cast<std::size_t>(k - 1)] : "", file);
}

// The options come first because LoadWebBanks needs to know whether to sort. The DoEvents calls
// let the hourglass and pending painting take effect before the bank request holds up the thread.
void WebSearchForm::FirstShow() {
    LoadSearchOptions();
    ui::Application& app = ui::App();
    app.SetMousePointer(ui::PointerHourglass);
    app.DoEvents();
    app.DoEvents();
    const bool loaded = loaded_ = LoadWebBanks();
    Grid().visible = loaded && page_ == 0;
    app.DoEvents();
    app.DoEvents();
    app.SetMousePointer(ui::PointerDefault);
    if (loaded) {
        // The grid takes the focus once the form shows, as the form's first control.
        Grid().SetTabIndex(0);
    } else
        form_.Get<ui::Label>("lblBanks").caption = "No Web Databanks Found";
}

// Fills the grid with one heading row per run of equal categories, followed by that run's banks.
// Returns false for an empty list or one without a complete bank record, and the caller then keeps
// the grid hidden.
bool WebSearchForm::LoadWebBanks() {
    category_.assign(kBankGridRows, false);
    chosen_.assign(kBankGridRows, false);
    own_.assign(kBankGridRows, false);
    // The remote call is wrapped in a function, so it is made only if CachedWebBanks decides to
    // run it.
    const std::string text = CachedWebBanks(
        [this] { return CallText(quorin_, "remoteBanks", {I(kWebBankLimit)}); }, clock_);
    if (text.empty()) return false;
    last_bank_row_ = 1;
    auto& grid = Grid();
    // Without fixed rows and columns row 0 is an ordinary row, and grid rows match the flag
    // vectors index for index.
    grid.SetFixedRows(0);
    grid.SetFixedCols(0);
    // The grid is opened at its largest size and cut to the rows really used after the loop.
    grid.SetRows(kBankGridRows);
    grid.SetCols(4);
    for (int c = 0; c < 4; ++c)
        grid.SetColWidth(c, kColWidths[c]);
    // SplitWebBanks cuts at this mark, so no field can contain it. The first bank therefore opens
    // a heading even if its category is empty.
    std::string previous(1, kFieldMark);  // no category equals it
    int r = 0;
    for (const WebBank& bank : SplitWebBanks(text)) {
        // A bank may need two rows, a heading and its own, so the loop stops when only one is
        // left. With 100 rows, r = 98 may still fill 98 and 99, while r = 99 stops.
        if (r + 2 > kBankGridRows) break;
        // Compared with the preceding bank only: a category that comes back later in the list gets
        // a second heading and forms a separate group.
        if (bank.category != previous) {
            category_[r] = true;
            // The row is marked for merging and gets the same text in all four cells, so that it
            // reads as one heading across the grid.
            grid.SetMergeRow(r, true);
            for (int c = 0; c < 4; ++c) {
                grid.SetTextMatrix(r, c, bank.category);
                grid.SetCellFontBold(r, c, true);
                grid.SetCellBackColor(r, c, kCategoryBack);
            }
            ++r;
            previous = bank.category;
        }
        // Decides the text colour in PaintBankRow; the comparison ignores case.
        own_[r] = UpperCase(bank.source) == "ZOLT";
        grid.SetTextMatrix(r, 0, "");
        grid.SetTextMatrix(r, 1, UpperCase(bank.id));
        grid.SetTextMatrix(r, 2, bank.label);
        grid.SetTextMatrix(r, 3, bank.tip);
        PaintBankRow(r);
        ++r;
    }
    if (r == 0) return false;
    // From here on the grid and the vectors have the same length, which ClickBanks, Groups and
    // RunWebSearch rely on.
    grid.SetRows(r);
    const auto cut = static_cast<std::size_t>(r);
    category_.resize(cut);
    chosen_.resize(cut);
    own_.resize(cut);
    home_.assign(cut, 0);
    if (sorted_) {
        // SortBankGroups returns at once when the flag is already set, so the wish is cleared
        // first; the sort sets it again.
        sorted_ = false;
        SortBankGroups();
    }
    grid.SetRow(0);
    grid.SetCol(1);
    return true;
}

// Colours belong to the grid position and not to the text, so this must be called whenever a row's
// flags or contents change. The highlight of a chosen row takes precedence over the colour for its
// source.
void WebSearchForm::PaintBankRow(int row) {
    auto& grid = Grid();
    const auto i = static_cast<std::size_t>(row);
    for (int c = 1; c <= 2; ++c) {
        if (chosen_[i]) {
            grid.SetCellBackColor(row, c, ui::SystemHighlight);
            grid.SetCellForeColor(row, c, ui::SystemHighlightText);
        } else {
            grid.SetCellBackColor(row, c, ui::Grid::NoCellColor);
            grid.SetCellForeColor(row, c, own_[i] ? ui::Grid::NoCellColor : kOtherSource);
        }
    }
}

void WebSearchForm::ToggleBankRow(int row) {
    const auto i = static_cast<std::size_t>(row);
    chosen_[i] = !chosen_[i];
    PaintBankRow(row);
}

// A click on a bank flips that bank; a click on a heading flips each bank below it up to the next
// heading. Each is inverted on its own: with one of three chosen, the click leaves the other two
// chosen.
void WebSearchForm::ClickBanks() {
    auto& grid = Grid();
    const int row = grid.row();
    if (row < 0 || row >= static_cast<int>(category_.size())) return;
    if (!category_[static_cast<std::size_t>(row)]) {
        ToggleBankRow(row);
    } else {
        for (int r = row + 1;
             r < static_cast<int>(category_.size()) && !category_[static_cast<std::size_t>(r)]; ++r)
            ToggleBankRow(r);
    }
    // The current cell goes back to the clicked row, since painting the rows works through grid
    // cells.
    grid.SetRow(row);
    grid.SetCol(1);
}

// Derived from category_ on each call. Flags of heading, bank, bank, heading, bank give (1, 2) and
// (4, 1). Two headings in a row give no empty group.
std::vector<std::pair<int, int>> WebSearchForm::Groups() const {
    std::vector<std::pair<int, int>> groups;
    const int n = static_cast<int>(category_.size());
    for (int r = 0; r < n;) {
        if (category_[static_cast<std::size_t>(r)]) {
            ++r;
            continue;
        }
        const int first = r;
        while (r < n && !category_[static_cast<std::size_t>(r)])
            ++r;
        groups.emplace_back(first, r - first);
    }
    return groups;
}

// Sorts the banks by id inside each group; headings stay in place. Ids C, A, B in rows 1 to 3
// become A, B, C with home_ 2, 3, 1. A group of one is skipped here and in RestoreBankOrder, so
// its home_ is never needed.
void WebSearchForm::SortBankGroups() {
    if (sorted_) return;
    auto& grid = Grid();
    struct Saved {
        std::string id, label, tip;
        bool chosen, own;
        int home;
    };
    for (const auto& [first, count] : Groups()) {
        if (count < 2) continue;
        std::vector<Saved> rows;
        for (int r = first; r < first + count; ++r) {
            const auto i = static_cast<std::size_t>(r);
            rows.push_back({grid.TextMatrix(r, 1), grid.TextMatrix(r, 2), grid.TextMatrix(r, 3),
                            chosen_[i], own_[i], r});
        }
        // The sort is stable, so banks with equal ids keep the order in which they came.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Saved& a, const Saved& b) { return a.id < b.id; });
        for (int k = 0; k < count; ++k) {
            const int r = first + k;
            const auto i = static_cast<std::size_t>(r);
            const Saved& s = rows[static_cast<std::size_t>(k)];
            grid.SetTextMatrix(r, 1, s.id);
            grid.SetTextMatrix(r, 2, s.label);
            grid.SetTextMatrix(r, 3, s.tip);
            chosen_[i] = s.chosen;
            own_[i] = s.own;
            home_[i] = s.home;
            PaintBankRow(r);
        }
    }
    sorted_ = true;
}

// Undoes SortBankGroups by sending each row to its home_. With A, B, C and homes 2, 3, 1, A goes
// to row 2, B to 3 and C to 1, giving C, A, B again. Choices made while sorted travel along.
void WebSearchForm::RestoreBankOrder() {
    if (!sorted_) return;
    auto& grid = Grid();
    struct Saved {
        std::string id, label, tip;
        bool chosen, own;
        int home;
    };
    for (const auto& [first, count] : Groups()) {
        if (count < 2) continue;
        // The whole group is copied before anything is written, because a row's home usually still
        // holds another bank's texts.
        std::vector<Saved> rows;
        for (int r = first; r < first + count; ++r) {
            const auto i = static_cast<std::size_t>(r);
            rows.push_back({grid.TextMatrix(r, 1), grid.TextMatrix(r, 2), grid.TextMatrix(r, 3),
                            chosen_[i], own_[i], home_[i]});
        }
        for (const Saved& s : rows) {
            if (s.home < first || s.home >= first + count) continue;  // never outside its group
            const auto i = static_cast<std::size_t>(s.home);
            grid.SetTextMatrix(s.home, 1, s.id);
            grid.SetTextMatrix(s.home, 2, s.label);
            grid.SetTextMatrix(s.home, 3, s.tip);
            chosen_[i] = s.chosen;
            own_[i] = s.own;
            PaintBankRow(s.home);
        }
    }
    sorted_ = false;
}

// With rows present, the two helpers change sorted_ themselves; the menu check is then taken from
// the result.
void WebSearchForm::ToggleSort() {
    if (!category_.empty()) {
        if (sorted_)
            RestoreBankOrder();
        else
            SortBankGroups();
    } else {
        sorted_ = !sorted_;  // no banks yet: only the choice is kept
    }
    Menu("cmdSort").checked = sorted_;
}

// Copies the texts in order, so that item i of the visible list still matches item i of its hidden
// lists. The selection is lost and none is set.
void WebSearchForm::Refill(ui::ListBox& visible, ui::ListBox& from) {
    visible.Clear();
    for (int i = 0; i < from.list_count(); ++i)
        visible.AddItem(from.List(i));
    visible.SetListIndex(-1);
}

// Each visible list has two hidden companions: the xxx list holds names, the zzz list labels. All
// three must keep the same length and order, because an index from the visible list is used in the
// others. Switching only refills the visible lists, without a new search.
void WebSearchForm::ShowLabels(bool on) {
    labels_ = on;
    // The entry for the current state is disabled, so only the other one can be chosen.
    Menu("cmdLabels").SetEnabled(!on);
    Menu("cmdNames").SetEnabled(on);
    Refill(List("lstSeries"), List(on ? "zzzSeries" : "xxxSeries"));
    Refill(List("lstResult"), List(on ? "zzzResult" : "xxxResult"));
}

// Reads the criteria, asks for the series and fills the three found lists. They are emptied first,
// so a failed check or an empty answer leaves no earlier results. Gathered series are not touched.
// Returns true only if at least one series was found.
bool WebSearchForm::RunWebSearch() {
    form_.Get<ui::Label>("lblSeries").caption = "Series &Found:";
    for (const char* name : {"lstSeries", "xxxSeries", "zzzSeries"})
        List(name).Clear();
    auto& grid = Grid();
    // Ids are joined in grid order, for example "AB,CD".
    std::string banks;
    for (int r = 0; r < static_cast<int>(chosen_.size()); ++r) {
        if (!chosen_[static_cast<std::size_t>(r)]) continue;
        if (!banks.empty()) banks.push_back(',');
        banks += grid.TextMatrix(r, 1);
    }
    if (banks.empty()) return Notice("Select a databank", &grid);
    auto& frequencies = form_.Get<ui::ComboBox>("cmbFrequency");
    const int at = frequencies.list_index();
    const std::string entry = at >= 0 ? frequencies.List(at) : "*";
    // The request takes just the first character of the entry; with nothing selected it is "*".
    const std::string frequency = entry.substr(0, 1);
    std::string mask = Trim(Box("txtMask").text());
    if (mask.empty()) mask = "*";
    const std::string keywords = NormalizeKeywords(Box("txtKeywords").text());
    const std::string from = Trim(Box("txtUpdate1").text());
    const std::string to = Trim(Box("txtUpdate2").text());
    // On a bad date the focus goes to the box it came from, and no request is made.
    for (const auto& [text, box] : {std::pair{from, "txtUpdate1"}, std::pair{to, "txtUpdate2"}})
        if (!IsValidDateText(text)) return Notice(text + " is an invalid date", &Box(box));
    const std::string answer =
        CallText(quorin_, "remoteSeries",
                 {S(banks), S(frequency), S(mask), S(keywords), S(from), S(to), I(maximum_)});
    const std::vector<WebSeries> series = SplitWebSeries(answer);
    if (series.empty()) return Notice("No series found");
    for (const WebSeries& s : series) {
        // The visible list follows the present label or name setting; the hidden pair gets both
        // texts, so the setting can change later.
        List("lstSeries").AddItem(labels_ ? s.label : s.name);
        List("xxxSeries").AddItem(s.name);
        List("zzzSeries").AddItem(s.label);
    }
    form_.Get<ui::Label>("lblSeries").caption =
        FoundLabel(static_cast<int>(series.size()), maximum_);
    return true;
}

// Runs a search and on success moves to the results page. Cancel is disabled meanwhile, so the
// form cannot be dismissed by that button during the remote call.
void WebSearchForm::Search() {
    HideSeriesTip();
    ui::Application& app = ui::App();
    auto& found = List("lstSeries");
    app.SetMousePointer(ui::PointerHourglass);
    found.visible = false;
    form_.Get("btnCancel").SetEnabled(false);
    const bool ok = RunWebSearch();
    // The button, list and pointer are put back before the result is tested, so a failed search
    // leaves the form usable. The list is shown only if its page is the current one.
    form_.Get("btnCancel").SetEnabled(true);
    found.visible = page_ == 1;
    app.SetMousePointer(ui::PointerDefault);
    if (!ok) return;
    found.SetListIndex(0);
    // Must come before the tab switch: TabChanged refuses to leave the first page while this
    // button is disabled.
    form_.Get("btnOK").SetEnabled(true);
    form_.Get<ui::TabStrip>("tabSearch").SetTab(1);
    // The focus goes last, because the list is hidden until its page is shown.
    form_.SetFocus(found);
}

// Copies the selected found series to the gathered lists, by the same index in all three.
// Duplicates are not checked, so adding a series twice lists it twice.
void WebSearchForm::Add() {
    auto& found = List("lstSeries");
    auto& gathered = List("lstResult");
    for (int i = 0; i < found.list_count(); ++i) {
        if (!found.Selected(i)) continue;
        // Tested for each item, so what fits is kept: with one place left and three series
        // selected, the first is added and the second brings the notice.
        if (gathered.list_count() >= kGatherLimit) {
            Notice("The maximum number of selections is " + std::to_string(kGatherLimit));
            break;
        }
        gathered.AddItem(found.List(i));
        List("xxxResult").AddItem(List("xxxSeries").List(i));
        List("zzzResult").AddItem(List("zzzSeries").List(i));
    }
    if (gathered.list_count() > 0) gathered.SetListIndex(gathered.list_count() - 1);
}

// The position is read once and used for all three lists. The selection goes to the item above,
// from 3 to 2, and stays at 0 when the first was removed.
void WebSearchForm::Remove() {
    auto& gathered = List("lstResult");
    const int at = gathered.list_index();
    if (at < 0) return;
    for (const char* name : {"lstResult", "xxxResult", "zzzResult"})
        List(name).RemoveItem(at);
    if (gathered.list_count() > 0) gathered.SetListIndex(std::max(at - 1, 0));
}

// Swaps the selected item with the neighbour step places away, in all three lists. At either end,
// or with nothing selected, nothing happens.
void WebSearchForm::Move(int step) {
    auto& gathered = List("lstResult");
    const int at = gathered.list_index();
    const int to = at + step;
    if (at < 0 || to < 0 || to >= gathered.list_count()) return;
    for (const char* name : {"lstResult", "xxxResult", "zzzResult"}) {
        auto& list = List(name);
        const std::string item = list.List(at);
        list.SetList(at, list.List(to));
        list.SetList(to, item);
    }
    gathered.SetListIndex(to);
}

void WebSearchForm::ClearGathered() {
    for (const char* name : {"lstResult", "xxxResult", "zzzResult"})
        List(name).Clear();
}

void WebSearchForm::Ok() {
    // With nothing gathered, the series selected in the found list are taken, so gathering is
    // optional.
    if (List("xxxResult").list_count() == 0) Add();
    // The result is built from the names even when labels are on display. If there are still none,
    // the form stays open.
    auto& names = List("xxxResult");
    if (names.list_count() == 0) {
        Notice("No series selected");
        return;
    }
    frequency_index = FrequencyIndexOnOk(form_.Get<ui::ComboBox>("cmbFrequency").list_index());
    result.clear();
    for (int i = 0; i < names.list_count(); ++i) {
        if (i > 0) result.push_back(',');
        result.append(names.List(i));
    }
    SaveSearchOptions();
    form_.Hide();
}

// Also reached when the user closes the window. The form is only hidden, and the function that
// showed it does the unloading.
void WebSearchForm::Cancel() {
    result.clear();
    form_.Hide();
}

// page_ still holds the old page here. If it equals the strip's tab there is nothing to do, which
// also ends a repeated call caused by setting the tab back.
void WebSearchForm::TabChanged() {
    const int previous = page_;
    const int now = form_.Get<ui::TabStrip>("tabSearch").tab();
    if (now == previous) return;
    HideSeriesTip();
    HideBankTip();
    // Searching is possible only on the first page, so the button is enabled when coming back from
    // the second.
    form_.Get("btnSearch").SetEnabled(previous == 1);
    // The results page is closed until a search has succeeded. The strip is set back to tab 0, and
    // the search button, disabled just above, is enabled again.
    if (previous == 0 && !form_.Get("btnOK").enabled()) {
        form_.Get<ui::TabStrip>("tabSearch").SetTab(0);
        ui::Beep();
        form_.Get("btnSearch").SetEnabled(true);
        return;
    }
    ShowPage(now);
}

void WebSearchForm::SetMaximum(int maximum) {
    maximum_ = maximum;
    for (int m : kMaxima)
        Menu("cmdMax", m).checked = m == maximum;
}

void WebSearchForm::ShowTips(bool on) {
    // Cleared directly and not through HideBankTip, which does nothing while tips are off. The
    // handle is zero if no tip has been made yet.
    if (bank_tip_ != 0) ShowTipText(Grid(), bank_tip_, "");
    tips_ = on;
    Menu("cmdShowTips").SetEnabled(!on);
    Menu("cmdHideTips").SetEnabled(on);
    Grid().height = on ? kGridHeightWithTips : kGridHeight;
}

// The grid is disabled while the menu is open, so it does not react to the mouse, and events still
// queued are handled before it is enabled again. It may have lost the focus by then and gets it
// back if its page is showing.
void WebSearchForm::TipsMenu() {
    ui::Application& app = ui::App();
    Grid().SetEnabled(false);
    app.DoEvents();
    app.DoEvents();
    form_.PopupMenu("mnuTips");
    app.DoEvents();
    app.DoEvents();
    Grid().SetEnabled(true);
    if (Grid().visible) form_.SetFocus(Grid());
}

void WebSearchForm::HistoryMenu() {
    auto& box = Box("txtKeywords");
    // A disabled text box does not open its own context menu, so the right click brings up the
    // history alone.
    box.SetEnabled(false);
    form_.PopupMenu("mnuSearch");
    box.SetEnabled(true);
    if (box.visible) form_.SetFocus(box);
}

void WebSearchForm::ChooseHistory(int k) {
    // Item 0 is no history entry and leaves the keywords as they are.
    if (k >= 1) Box("txtKeywords").SetText(Menu("cmdSearch", k).caption);
}

// Finds the cell under the pointer from widths and heights and makes its row current. Does nothing
// while a mouse button is down.
void WebSearchForm::HoverGrid(int button, int x, int y) {
    if (button != 0) return;
    auto& grid = Grid();
    int col = -1;
    // Adds widths until they pass x: for x = 1000 the sums are 120 and 1620, so column 1. Beyond
    // the last column, past 7920 twips, there is no hit.
    for (int c = 0, sum = 0; c < grid.cols(); ++c) {
        sum += grid.ColWidth(c);
        if (sum > x) {
            col = c;
            break;
        }
    }
    int row = -1;
    // Height assumed for rows that report none of their own: a line of text and two pixels.
    const int line = ui::TextHeight(grid.font) + 2 * ui::TwipsPerPixel;
    // Counting starts at the first visible row. With rows of 255 twips and row 5 on top, y = 300
    // lies in row 6, as 255 is passed by and 510 exceeds it.
    for (int r = std::clamp(grid.top_row, 0, grid.rows() - 1), sum = 0; r < grid.rows(); ++r) {
        const int h = grid.RowHeight(r);
        sum += h > 0 ? h : line;
        if (sum > y) {
            row = r;
            break;
        }
    }
    if (row < 0 || col < 0) {
        HideBankTip();
        return;
    }
    if (row == last_bank_row_) return;
    // ShowBankTip takes its row from the grid, so the current row must be set first.
    grid.SetRow(row);
    grid.SetCol(1);
    if (category_[static_cast<std::size_t>(row)])
        HideBankTip();
    else
        ShowBankTip();
}

void WebSearchForm::ShowBankTip() {
    auto& grid = Grid();
    const int row = grid.row();
    if (row == last_bank_row_) return;
    // Recorded even with tips switched off, so that further moves within the row return early.
    last_bank_row_ = row;
    if (!tips_) return;
    const auto& tab = form_.Get("tabSearch");
    // Control positions are in twips, tip positions in pixels. The tip starts at about the lower
    // edge of the grid, in the space that ShowTips frees by shortening it.
    const std::int32_t x = (form_.left + tab.left + 150) / ui::TwipsPerPixel;
    const std::int32_t y = (form_.top + tab.top + grid.top + grid.height) / ui::TwipsPerPixel;
    SetTipPosition(bank_tip_, x, y);
    SetTipTitle(bank_tip_, grid.TextMatrix(row, 2));
    ShowTipText(grid, bank_tip_, grid.TextMatrix(row, 3));
    grid.SetCol(1);
}

void WebSearchForm::HideBankTip() {
    // With tips off there is nothing to clear, as ShowTips emptied the tip when it changed the
    // setting.
    last_bank_row_ = -1;
    if (tips_) ShowTipText(Grid(), bank_tip_, "");
}

// Selects the item under the pointer and shows its description; a negative position hides the
// tips.
void WebSearchForm::ShowSeriesTip(bool gathered, int position) {
    if (position < 0) {
        HideSeriesTip();
        return;
    }
    List(gathered ? "lstResult" : "lstSeries").SetListIndex(position);
    // The lookup needs the name, which the visible list may not show, so it comes from the hidden
    // list at the same index.
    const std::string name = List(gathered ? "xxxResult" : "xxxSeries").List(position);
    // Mouse moves arrive many times over one item; the description is fetched only when the name
    // changes.
    if (name != last_series_) {
        last_series_ = name;
        description_ = DescribeSeries(quorin_, name);
    }
    const auto& tab = form_.Get("tabSearch");
    const auto& frame = form_.Get("fraSeries");
    const std::int32_t x = (form_.left + tab.left + 150) / ui::TwipsPerPixel;
    const std::int32_t y = (form_.top + tab.top + frame.top + frame.height) / ui::TwipsPerPixel;
    SetTipPosition(series_tip_, x, y);
    SetTipTitle(series_tip_, name);
    ShowTipText(form_.Get("fraSeries"), series_tip_, description_);
}

// Clears the description and both overflow tips, and forgets the last item and name, so the next
// hover over the same series builds everything anew.
void WebSearchForm::HideSeriesTip() {
    if (series_tip_ != 0) ShowTipText(form_.Get("fraSeries"), series_tip_, "");
    for (int k = 0; k < 2; ++k) {
        ShowTipText(List(k == 0 ? "lstSeries" : "lstResult"), overflow_tips_[k], "");
        last_overflow_[k] = -1;
    }
    last_series_.clear();
}

void WebSearchForm::HoverList(bool gathered, int button, int y) {
    auto& list = List(gathered ? "lstResult" : "lstSeries");
    // A held mouse button counts as no item, which hides the tips during a click or drag.
    const int at =
        button != 0 ? -1
                    : ListItemAt(y, list.top_index, ui::TextHeight(list.font), list.list_count());
    const int k = gathered ? 1 : 0;
    // The overflow tip is rebuilt only on a change of item, while the description tip checks its
    // own cache.
    if (at != last_overflow_[k]) {
        ShowOverflowTip(gathered, at);
        last_overflow_[k] = at;
    }
    ShowSeriesTip(gathered, at);
}

// The whole text of an item the list is too narrow for, over the item: from its left edge in
// the found list, ending at the list's right edge in the gathered list.
void WebSearchForm::ShowOverflowTip(bool gathered, int position) {
    if (position < 0) {
        HideSeriesTip();
        return;
    }
    auto& list = List(gathered ? "lstResult" : "lstSeries");
    const TipHandle tip = overflow_tips_[gathered ? 1 : 0];
    const std::string text = list.List(position);
    const int text_width = ui::TextWidth(form_.font, text);
    // 105 twips are allowed for the space around the text. In a list 3540 wide a text of 3434
    // still fits, while 3435 gets a tip.
    if (list.width > text_width + 105) {
        ShowTipText(list, tip, "");
        return;
    }
    const int line = ui::TextHeight(list.font) / ui::TwipsPerPixel;
    // Already in pixels, unlike the other offsets, so it is added after their conversion below.
    const int item_top = (position - list.top_index) * line;
    const auto& tab = form_.Get("tabSearch");
    const auto& frame = form_.Get("fraSeries");
    const int x0 = tab.left + frame.left + list.left;
    const int y0 = tab.top + frame.top + list.top;
    // A text of 5000 twips in the gathered list starts 1565 to the left of the list: 3540 - 5000 -
    // 105.
    const int x = gathered ? (x0 + list.width - text_width - 105) : (x0 + 15);
    SetTipPosition(overflow_tips_[gathered ? 1 : 0], (form_.left + x) / ui::TwipsPerPixel,
                   item_top + (form_.top + y0) / ui::TwipsPerPixel);
    ShowTipText(list, tip, text);
    ui::App().DoEvents();
    ui::App().DoEvents();
}

}  // namespace

// Cuts the text at each mark and takes the fields in fives, in the order of WebBank's members. An
// incomplete last group is dropped: 12 fields give two banks. An empty text gives one empty field
// and so no bank.
std::vector<WebBank> SplitWebBanks(std::string_view text) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    while (true) {
        const std::size_t mark = text.find(kFieldMark, from);
        // Without a further mark the count is npos, which takes the rest of the text.
        fields.emplace_back(text.substr(from, mark == std::string_view::npos ? mark : mark - from));
        if (mark == std::string_view::npos) break;
        from = mark + 1;
    }
    std::vector<WebBank> banks;
    for (std::size_t i = 0; i + 5 <= fields.size(); i += 5)
        banks.push_back({fields[i], fields[i + 1], fields[i + 2], fields[i + 3], fields[i + 4]});
    return banks;
}

// Items are separated by commas, name and label by the field mark. An item "GDP" without a label
// gets "GDP" as its label too, so the label list has no blank line for it. As commas are cut
// first, a label cannot contain one.
std::vector<WebSeries> SplitWebSeries(std::string_view result) {
    std::vector<WebSeries> out;
    // Without this an empty answer would give one series with an empty name, and RunWebSearch
    // would not report that nothing was found.
    if (result.empty()) return out;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = result.find(',', from);
        const std::string_view part =
            result.substr(from, comma == std::string_view::npos ? comma : comma - from);
        const std::size_t mark = part.find(kFieldMark);
        WebSeries s{std::string(part.substr(0, mark)), ""};
        if (mark != std::string_view::npos) s.label = std::string(part.substr(mark + 1));
        if (s.label.empty()) s.label = s.name;
        out.push_back(std::move(s));
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    return out;
}

// The index handed back to the caller. Positions outside the list, and entries beginning with D or
// W, become 0, the entry for any frequency; others are kept.
int FrequencyIndexOnOk(int position) {
    constexpr int n = static_cast<int>(std::size(kWebFrequencies));
    if (position < 0 || position >= n) return 0;
    const char first = kWebFrequencies[position][0];
    return first == 'D' || first == 'W' ? 0 : position;
}

// Builds the form, shows it modally and returns the chosen names, or an empty text on cancel.
// frequency_index sets the first selection and is changed only when names are returned.
std::string ShowQuorinSearchWebForm(const com::DispatchPtr& quorin, int& frequency_index,
                                    const Clock& clock) {
    ui::Application& app = ui::App();
    // A form left over under this name is unloaded first, so the lookups by name concern the new
    // one.
    if (ui::Form* stale = app.FindForm(kQuorinSearchWebFormName)) app.Unload(*stale);
    ui::Form& form = app.NewForm(kQuorinSearchWebFormName);
    form.caption = "Search Veltran Web Databanks";
    form.border_style = 3;
    form.Resize(10080, 6660);
    form.left = (app.screen_width() - form.width()) / 2;
    form.top = (app.screen_height() - form.height()) / 2;
    using K = ui::ControlKind;
    auto& tab = Place<ui::TabStrip>(form, K::TabStrip, "tabSearch", 120, 120, 8460, 6000, "");
    tab.tabs = {"Search", "Search Results"};
    auto& loading = Place<ui::Label>(form, K::Label, "lblBanks", 240, 1200, 8220, 600, "page0");
    loading.caption = "Loading Web Databanks";
    loading.font.size = 18;
    loading.font.bold = true;
    loading.fore_color = ui::SystemHighlight;
    auto& grid = Place<ui::Grid>(form, K::Grid, "gridBanks", 240, 480, 8220, kGridHeight, "page0");
    // Hidden until the banks are there, which leaves the loading message visible.
    grid.visible = false;
    grid.grid_lines = false;
    grid.focus_rect = ui::Grid::FocusLight;
    grid.SetSelectionMode(ui::Grid::SelectionByRow);
    struct Row {
        const char *label, *caption, *field;
        int width;
        const char* tip;
    };
    const Row rows[] = {
        {"lblFrequency", "Frequen&cy:", "cmbFrequency", 3720, ""},
        {"lblMask", "Series Name or &Mask:", "txtMask", 3720, "Name mask using * and ?"},
        {"lblKeywords", "Label &Keywords:", "txtKeywords", 3720,
         "List of keywords: Gross Domestic Product"},
        {"lblUpdate1", "&Updated From:", "txtUpdate1", 1800, "y:m:d or m/d/y or y"},
        {"lblUpdate2", "Updated &To:", "txtUpdate2", 1800, "y:m:d or m/d/y or y"},
    };
    // Five rows 480 apart, from 3660 to 5580. The last ends at 5895, inside the tab strip, which
    // ends at 6120.
    int top = 3660;
    for (const Row& r : rows) {
        Place<ui::Label>(form, K::Label, r.label, 240, top + 45, 1980, 255, "page0").caption =
            r.caption;
        ui::Control& field =
            std::string_view(r.field) == "cmbFrequency"
                ? static_cast<ui::Control&>(Place<ui::ComboBox>(form, K::ComboBox, r.field, 2280,
                                                                top, r.width, 315, "page0"))
                : Place<ui::TextBox>(form, K::TextBox, r.field, 2280, top, r.width, 315, "page0");
        field.tool_tip_text = r.tip;
        top += 480;
    }
    auto& frequencies = form.Get<ui::ComboBox>("cmbFrequency");
    frequencies.style = 2;
    form.Get<ui::TextBox>("txtMask").SetText("*");
    auto& frame = Place<ui::Frame>(form, K::Frame, "fraSeries", 240, 540, 8220, 5280, "page1");
    Place<ui::Label>(form, K::Label, "lblSeries", 120, 240, 3540, 255, "page1", &frame).caption =
        "Series &Found:";
    auto& found =
        Place<ui::ListBox>(form, K::ListBox, "lstSeries", 120, 480, 3540, 4620, "page1", &frame);
    // Several series can be marked at once, so Add tests each item and does not rely on the list
    // index.
    found.multi_select = ui::SelectExtended;
    Place<ui::Label>(form, K::Label, "lblResult", 4560, 240, 3540, 255, "page1", &frame).caption =
        "Series Selecte&d:";
    Place<ui::ListBox>(form, K::ListBox, "lstResult", 4560, 480, 3540, 4620, "page1", &frame);
    // These hold the names and labels behind the visible lists. Their empty tag keeps ShowPage
    // from ever showing them.
    for (const char* hidden : {"xxxSeries", "zzzSeries", "xxxResult", "zzzResult"})
        Place<ui::ListBox>(form, K::ListBox, hidden, 0, 0, 100, 100, "").visible = false;
    PlaceSearchButtons(form, frame, 3810, 8760);

    // The event handlers below hold references to this local object, so the form must be unloaded
    // before the function returns.
    WebSearchForm state(form, quorin, clock);
    ui::AddMenu(form, "mnuTips", "&Tips").visible = false;
    ui::AddMenu(form, "cmdShowTips", "&Show Databank Description", "mnuTips").events.Click =
        [&state] { state.ShowTips(true); };
    ui::AddMenu(form, "cmdHideTips", "&Hide Databank Description", "mnuTips").events.Click =
        [&state] { state.ShowTips(false); };
    ui::AddMenu(form, "cmdSort", "Sort &DataBanks", "mnuTips").events.Click = [&state] {
        state.ToggleSort();
    };
    ui::AddMenu(form, "cmdLabels", "Show Series &Label", "mnuTips").events.Click = [&state] {
        state.ShowLabels(true);
    };
    ui::AddMenu(form, "cmdNames", "Show Series &Name", "mnuTips").events.Click = [&state] {
        state.ShowLabels(false);
    };
    ui::AddMenu(form, "mnuMaximum", "&Maximum Search Results", "mnuTips");
    for (int m : kMaxima)
        ui::AddMenu(form, "cmdMax", std::to_string(m), "mnuMaximum", "", m).events.Click =
            [&state, m] { state.SetMaximum(m); };
    ui::AddMenu(form, "mnuSearch", "&Search").visible = false;
    for (int k = 0; k <= kHistoryEntries; ++k)
        ui::AddMenu(form, "cmdSearch", "", "mnuSearch", "", k).events.Click = [&state, k] {
            state.ChooseHistory(k);
        };

    for (const char* entry : kWebFrequencies)
        frequencies.AddItem(entry);
    // A position outside the list keeps the first entry, any frequency.
    const int count = static_cast<int>(std::size(kWebFrequencies));
    frequencies.SetListIndex(frequency_index >= 0 && frequency_index < count ? frequency_index : 0);

    grid.events.Click = [&state] { state.ClickBanks(); };
    grid.events.MouseMove = [&state](int button, int, int x, int y) {
        state.HoverGrid(button, x, y);
    };
    const auto tips_menu = [&state](int button, int, int, int) {
        if (button == 2) state.TipsMenu();
    };
    for (const char* name : {"gridBanks", "lstSeries", "lstResult", "fraSeries", "tabSearch"})
        form.Get(name).events.MouseDown = tips_menu;
    for (const char* name : {"lstSeries", "lstResult"}) {
        const bool gathered = std::string_view(name) == "lstResult";
        form.Get(name).events.MouseMove = [&state, gathered](int button, int, int, int y) {
            state.HoverList(gathered, button, y);
        };
    }
    // A move over the bare form or tab strip means that the pointer has left the grid and lists,
    // so both kinds of tip go.
    form.events.MouseMove = [&state](int, int, int, int) {
        state.HideSeriesTip();
        state.HideBankTip();
    };
    tab.events.MouseMove = form.events.MouseMove;
    frame.events.MouseMove = [&state](int, int, int, int) { state.HideSeriesTip(); };
    form.Get("txtKeywords").events.MouseDown = [&state](int button, int, int, int) {
        if (button == 2) state.HistoryMenu();
    };
    tab.events.Click = [&state] { state.TabChanged(); };
    found.events.DblClick = [&state] { state.Add(); };
    form.Get("picRight").events.Click = [&state] { state.Add(); };
    form.Get("picLeft").events.Click = [&state] { state.Remove(); };
    form.Get("picUp").events.Click = [&state] { state.Move(-1); };
    form.Get("picDown").events.Click = [&state] { state.Move(1); };
    form.Get("picDelete").events.Click = [&state] { state.ClearGathered(); };
    form.Get("btnOK").events.Click = [&state] { state.Ok(); };
    form.Get("btnCancel").events.Click = [&state] { state.Cancel(); };
    form.Get("btnSearch").events.Click = [&state] { state.Search(); };
    // A close by the user is turned into Cancel and the unload refused, so the form still exists
    // when Show returns. The unload from code at the end passes through.
    form.events.QueryUnload = [&state](bool& cancel, int mode) {
        if (mode == ui::UnloadFromCode) return;
        state.Cancel();
        cancel = true;
    };
    state.MakeTips();
    // The form opens on the first page, so the controls of the second, including those inside the
    // frame, are hidden.
    for (ui::Control* c : form.Controls())
        if (c->tag == "page1") c->visible = false;
    state.FirstShow();
    // Returns once Ok or Cancel has hidden the form.
    form.Show(true);
    std::string answer = state.result;
    if (!answer.empty()) frequency_index = state.frequency_index;
    // The tips are bound to controls of the form, so they go before it is unloaded.
    state.DestroyTips();
    app.Unload(form, ui::UnloadFromCode);
    return answer;
}

}  // namespace addin
