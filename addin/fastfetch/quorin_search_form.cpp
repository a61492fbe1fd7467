// The form is laid out in twips; its two pages are the controls shown under each tab of the
// tab strip. Every bank, version and series comes from the caller's object; the form reads no
// bank file but to list the APATH folders.
#include "addin/fastfetch/quorin_search_form.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

#include "addin/common/general.h"
#include "addin/fastfetch/library.h"
#include "addin/fastfetch/lite_calls.h"
#include "addin/fastfetch/module_utility.h"
#include "addin/fastfetch/tool_tip.h"
#include "platform/ui/control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_types.h"

namespace addin {

namespace ui = quorin::ui;
namespace com = quorin::com;
namespace fs = std::filesystem;

namespace {

// These numbers are the menu entries and also their indexes in the cmdMax menu array. FirstShow
// accepts a stored maximum only if it is one of them.
constexpr int kMaxima[] = {50, 100, 200, 500, 1000, 2000};
constexpr int kDefaultMaximum = 200;
constexpr int kVersionLimit = 512;
constexpr int kSeriesType = 2;  // the object type code of series

com::Variant S(const std::string& text) {
    return com::Variant::Str(text);
}
com::Variant I(int value) {
    return com::Variant::I4(value);
}

// Removes one pair of matching quotes around a folder, so "/my banks" in quotes becomes the bare
// path. Mismatched quotes and a lone quote character stay as they are.
std::string CleanPathEntry(std::string entry) {
    entry = Trim(entry);
    if (entry.size() > 1 && (entry.front() == '\'' || entry.front() == '"') &&
        entry.back() == entry.front())
        entry = entry.substr(1, entry.size() - 2);
    return entry;
}

// The extension is compared in upper case, so us.bnk and US.BNK both count on a file system that
// tells case apart.
bool IsBankFile(const fs::path& path) {
    const std::string ext = path.extension().string();
    return UpperCase(ext) == ".BNK";
}

// The state of one showing of the form.
class SearchForm {
  public:
    SearchForm(ui::Form& form, com::DispatchPtr quorin) : form_(form), quorin_(std::move(quorin)) {}
    // The comma list of the chosen series, filled by Ok and emptied by Cancel.
    // ShowQuorinSearchForm reads it after the modal loop, so it must outlive the hiding of the
    // form.
    std::string result;

    void FirstShow();
    void FillBankList();
    void FillVersions();
    void Search();
    void Add();
    void Remove();
    void Move(int step);
    void ClearGathered() { Gathered().Clear(); }
    void Ok();
    void Cancel();
    void TabChanged();
    void SetMaximum(int maximum);
    void ToggleApath();
    void ShowTips(bool on);
    void TipsMenu();
    void HistoryMenu();
    void ChooseHistory(int k);
    void MakeTips();
    void DestroyTips();
    void ShowBankTip(int position);
    void HideBankTip();
    void ShowSeriesTip(ui::ListBox& list, int position);
    void HideSeriesTip();
    // The item under the pointer of a move over the list with no button pressed; -1 for none.
    static int ItemUnder(const ui::ListBox& list, int button, int y);

  private:
    ui::ListBox& Banks() { return form_.Get<ui::ListBox>("lstBanks"); }
    // A hidden list that runs in step with Banks(): row i holds the file of bank i. Rows have to
    // be added to and cleared from both together, or the tips name the wrong file.
    ui::ListBox& Files() { return form_.Get<ui::ListBox>("lstFiles"); }
    ui::ListBox& Found() { return form_.Get<ui::ListBox>("lstSeries"); }
    ui::ListBox& Gathered() { return form_.Get<ui::ListBox>("lstResult"); }
    ui::ComboBox& Versions() { return form_.Get<ui::ComboBox>("cmbVersion"); }
    ui::TextBox& Box(const char* name) { return form_.Get<ui::TextBox>(name); }
    ui::Menu& Menu(const char* name, int index = -1) { return form_.Get<ui::Menu>(name, index); }
    std::string OptionFile() const { return OptionFileForWriting(); }
    void ShowPage(int page);
    void ClearVersions();
    bool ChosenBank(std::string& bank);
    bool ChosenVersion(std::string& version);
    bool SearchMask(std::string& mask);
    void SaveOptions();
    // Returns false so that a check can report and fail in one statement. The focus moves only to
    // a control that is enabled and visible, since the field may be on the hidden page.
    bool Notice(const std::string& text, ui::Control* focus = nullptr) {
        ShowNotice(text);
        if (focus != nullptr && focus->enabled() && focus->visible) form_.SetFocus(*focus);
        return false;
    }

    ui::Form& form_;
    com::DispatchPtr quorin_;
    int maximum_ = kDefaultMaximum;
    bool tips_ = false;
    // The page whose controls are shown. TabChanged compares it with the tab strip to learn which
    // page is being left, so ShowPage alone updates it.
    int page_ = 0;
    TipHandle bank_tip_ = 0, series_tip_ = 0;
    int last_bank_ = -1;       // the bank list position whose tip shows
    std::string last_series_;  // the found item whose description shows
    // Kept with last_series_, so moving the pointer within one row does not ask the object again.
    std::string description_;
};

// A point of the form's client area (twips) on the screen, in pixels.
void ScreenPixels(const ui::Form& form, int x, int y, std::int32_t& px, std::int32_t& py) {
    px = (form.left + x) / ui::TwipsPerPixel;
    py = (form.top + y) / ui::TwipsPerPixel;
}

// The controls must be placed first, because the widths come from them. For the bank tip that is
// 6120 - 3840 - 750 = 1530 twips, and for the series tip 5880 - 180 = 5700.
void SearchForm::MakeTips() {
    const auto& tab = form_.Get("tabSearch");
    const auto& frame = form_.Get("fraSeries");
    const ui::Color colour = ui::SystemButtonFace;
    bank_tip_ = CreateTrackingTip(Banks());
    SetTipMaxWidth(bank_tip_, (tab.width - Banks().width - 750) / ui::TwipsPerPixel);
    SetTipBackColor(bank_tip_, colour);
    RemoveTipBorder(bank_tip_);
    series_tip_ = CreateTrackingTip(Found());
    SetTipMaxWidth(series_tip_, (frame.width - 180) / ui::TwipsPerPixel);
    SetTipBackColor(series_tip_, colour);
    RemoveTipBorder(series_tip_);
}

void SearchForm::DestroyTips() {
    DestroyTip(bank_tip_);
    DestroyTip(series_tip_);
    // Zero means no tip; ShowTips tests for it before it touches the bank tip.
    bank_tip_ = series_tip_ = 0;
}

int SearchForm::ItemUnder(const ui::ListBox& list, int button, int y) {
    // While a button is held down the pointer counts as over no item, so a dragged selection is
    // not disturbed by tips.
    if (button != 0) return -1;
    return ListItemAt(y, list.top_index, ui::TextHeight(list.font), list.list_count());
}

void SearchForm::ShowBankTip(int position) {
    // Mouse moves arrive in quick succession, and a new text means reading the bank file. The same
    // position therefore returns at once, and so does a repeated -1.
    if (!tips_ || position == last_bank_) return;
    last_bank_ = position;
    if (position < 0) {
        ShowTipText(Banks(), bank_tip_, "");
        return;
    }
    std::string title, text;
    // FillBankList adds the open banks first, so a position below bankCount is an open bank and
    // the rest come from APATH. With two banks open, position 2 is the first APATH bank.
    BankTipText(Banks().List(position), Files().List(position),
                position < CallInt(quorin_, "bankCount"), title, text);
    const auto& tab = form_.Get("tabSearch");
    std::int32_t x = 0, y = 0;
    // Places the tip at the right edge of the list, level with its top, in the space that ShowTips
    // makes by moving the list to the left.
    ScreenPixels(form_, tab.left + Banks().left + Banks().width, tab.top + Banks().top, x, y);
    SetTipPosition(bank_tip_, x, y);
    SetTipTitle(bank_tip_, title);
    ShowTipText(Banks(), bank_tip_, text);
}

void SearchForm::HideBankTip() {
    if (!tips_) return;
    ShowTipText(Banks(), bank_tip_, "");
    last_bank_ = -1;
}

// Serves both series lists and does not depend on tips_, which switches the bank descriptions
// alone.
void SearchForm::ShowSeriesTip(ui::ListBox& list, int position) {
    if (position < 0) {
        HideSeriesTip();
        return;
    }
    // The current row follows the pointer. In lstResult that row is also the one Remove and Move
    // work on, so a change here affects those buttons too.
    list.SetListIndex(position);
    const std::string item = list.List(position);
    if (item != last_series_) {
        last_series_ = item;
        description_ = DescribeSeries(quorin_, item);
    }
    const auto& tab = form_.Get("tabSearch");
    const auto& frame = form_.Get("fraSeries");
    std::int32_t x = 0, y = 0;
    ScreenPixels(form_, tab.left + 150, tab.top + frame.top + frame.height, x, y);
    SetTipPosition(series_tip_, x, y);
    SetTipTitle(series_tip_, item);
    // Both lists share the one tip, which was created for Found(). It therefore goes through that
    // control even when the pointer is over lstResult.
    ShowTipText(Found(), series_tip_, description_);
}

void SearchForm::HideSeriesTip() {
    ShowTipText(Found(), series_tip_, "");
    // Forgetting the name makes the next visit to the same row fetch its description again.
    last_series_.clear();
}

// Picks the controls by their tag. Those with an empty tag, such as the tab strip and the OK,
// Cancel and Search buttons, are left alone and stay on both pages.
void SearchForm::ShowPage(int page) {
    page_ = page;
    for (ui::Control* c : form_.Controls()) {
        if (c->tag == "page0") c->visible = page == 0;
        if (c->tag == "page1") c->visible = page == 1;
    }
    Files().visible = false;
}

// Puts the stored options in place before it fills the bank list, because FillBankList reads the
// APATH mark.
void SearchForm::FirstShow() {
    const std::string file = OptionFile();
    const std::string apath = ReadIniString(kSearchSection, "APATH", "", file);
    // With no stored value the mark keeps the state the menu was created with.
    if (!apath.empty()) Menu("cmdApath").checked = ParseBoolean(apath, false);
    ShowTips(ParseBoolean(ReadIniString(kSearchSection, "Tip", "", file), false));
    const int maximum = ReadIniInteger(kSearchSection, "MaxSeries", kDefaultMaximum, file);
    // A stored number that the menu does not offer, such as 300, becomes 200. Otherwise no entry
    // of the menu would carry the check mark.
    SetMaximum(std::find(std::begin(kMaxima), std::end(kMaxima), maximum) != std::end(kMaxima)
                   ? maximum
                   : kDefaultMaximum);
    ShowKeywordHistory(form_, kSearchSection, file);
    FillBankList();
}

// The versions and found series belong to the bank chosen before, so both go when the bank
// changes. The gathered series stay, which lets a user collect from several banks.
void SearchForm::ClearVersions() {
    Versions().Clear();
    Found().Clear();
    form_.Get<ui::Label>("lblSeries").caption = "Series &Found:";
    HideSeriesTip();
}

void SearchForm::FillBankList() {
    Banks().Clear();
    Files().Clear();
    ClearVersions();
    const int open = CallInt(quorin_, "bankCount");
    // Open banks come first and in the object's own order, so a row number equals the bank's
    // index. ShowBankTip relies on this.
    for (int i = 0; i < open; ++i) {
        Banks().AddItem(UpperCase(CallText(quorin_, "bankPrefix", {I(i)})));
        Files().AddItem(CallText(quorin_, "bankFile", {I(i)}));
    }
    if (Menu("cmdApath").checked) {
        // The variable may be unset, and the null pointer must not reach the string view.
        const char* apath = std::getenv("APATH");
        // The callback leaves out banks that are already open, where bankIndex answers something
        // other than -1. They are in the list from the loop above.
        for (const auto& [name, path] :
             ApathBanks(apath ? apath : "", [this](const std::string& bank) {
                 return CallInt(quorin_, "bankIndex", {S(bank)}) != -1;
             })) {
            Banks().AddItem(name);
            Files().AddItem(path);
        }
    }
    if (Banks().list_count() > 0)
        Banks().SetListIndex(0);  // raises Click: the versions of the bank
    else
        Notice("No QUORIN databanks");
}

// Sets the bank only on success. With an empty list or no selection it tells the user and returns
// false, so callers just stop.
bool SearchForm::ChosenBank(std::string& bank) {
    if (Banks().list_count() == 0) return Notice("No local QUORIN data banks", &Banks());
    if (Banks().list_index() < 0) return Notice("Select a bank", &Banks());
    bank = Banks().List(Banks().list_index());
    // ApathBanks marks its names with brackets for the eye, so "[US]" becomes "US" before it goes
    // to the object.
    if (bank.size() >= 2 && bank.front() == '[' && bank.back() == ']')
        bank = Trim(bank.substr(1, bank.size() - 2));
    return true;
}

bool SearchForm::ChosenVersion(std::string& version) {
    if (Versions().list_count() == 0) return Notice("No versions", &Versions());
    if (Versions().list_index() < 0) return Notice("Select a version", &Versions());
    version = Versions().List(Versions().list_index());
    return true;
}

// FoundItems adds the bank and version around each name itself, so a mask holding ":" or "." is
// refused. An empty mask searches for all names as "*".
bool SearchForm::SearchMask(std::string& mask) {
    mask = Trim(Box("txtMask").text());
    if (mask.find('.') != std::string::npos)
        return Notice("Version not allowed in mask", &Box("txtMask"));
    if (mask.find(':') != std::string::npos)
        return Notice("Bank not allowed in mask", &Box("txtMask"));
    if (mask.empty()) mask = "*";
    return true;
}

void SearchForm::FillVersions() {
    ClearVersions();
    std::string bank;
    if (!ChosenBank(bank)) return;
    // The versions come back as one text, which the object's own listCount and listItem take apart
    // again.
    const std::string list = CallText(quorin_, "scanVersions", {S(bank), I(kVersionLimit)});
    const int n = CallInt(quorin_, "listCount", {S(list)});
    if (n == 0) {
        Notice("No versions");
        return;
    }
    const std::string current = CallText(quorin_, "querySeriesVersion");
    int chosen = -1;
    for (int i = 0; i < n; ++i) {
        const std::string version = CallText(quorin_, "listItem", {S(list), I(i)});
        Versions().AddItem(version);
        // Keeps the first match with the object's current version. If none matches, chosen stays
        // -1 and the first version is selected below.
        if (chosen < 0 && version == current) chosen = i;
    }
    Versions().SetListIndex(std::max(chosen, 0));
}

// Checks all input before it touches the pointer or a button, so an early return leaves nothing to
// undo. A successful search ends on the results page.
void SearchForm::Search() {
    HideSeriesTip();
    Found().Clear();
    auto& label = form_.Get<ui::Label>("lblSeries");
    label.caption = "Series &Found:";
    std::string bank, version, mask;
    // The checks stop at the first that fails, so the user gets one message, in the order bank,
    // version, mask.
    if (!ChosenBank(bank) || !ChosenVersion(version) || !SearchMask(mask)) return;
    const std::string keywords = NormalizeKeywords(Box("txtKeywords").text());
    const std::string from = Trim(Box("txtUpdate1").text());
    const std::string to = Trim(Box("txtUpdate2").text());
    // Each text travels with its box name, so the message and the focus refer to the date that
    // failed.
    for (const auto& [text, box] : {std::pair{from, "txtUpdate1"}, std::pair{to, "txtUpdate2"}})
        if (!IsValidDateText(text)) {
            Notice(text + " is an invalid date", &Box(box));
            return;
        }
    ui::Application& app = ui::App();
    app.SetMousePointer(ui::PointerHourglass);
    // Cancel is off for the length of the scan and comes back straight after it, whether or not
    // anything was found.
    form_.Get("btnCancel").SetEnabled(false);
    const std::string scanned = CallText(
        quorin_, "scan",
        {S(bank), S(version), S(mask), S(keywords), S(from), S(to), I(kSeriesType), I(maximum_)});
    form_.Get("btnCancel").SetEnabled(true);
    const std::vector<std::string> items = FoundItems(bank, scanned, version);
    // The list is hidden while it fills, so it need not redraw for each item.
    Found().visible = false;
    for (const std::string& item : items)
        Found().AddItem(item);
    // A search started on the first page must not bring the list up there, so it is shown here
    // only if the results page is already open.
    Found().visible = page_ == 1;
    app.SetMousePointer(ui::PointerDefault);
    if (items.empty()) {
        Notice("No series found");
        return;
    }
    Found().SetListIndex(0);
    label.caption = FoundLabel(static_cast<int>(items.size()), maximum_);
    // Must come before the tab is switched: TabChanged sends the user back to the first page as
    // long as OK is disabled.
    form_.Get("btnOK").SetEnabled(true);
    form_.Get<ui::TabStrip>("tabSearch").SetTab(1);
    // The focus can move to the list only after the tab switch has made it visible.
    form_.SetFocus(Found());
}

void SearchForm::Add() {
    auto& found = Found();
    auto& gathered = Gathered();
    for (int i = 0; i < found.list_count(); ++i) {
        if (!found.Selected(i)) continue;
        // Tested for each item, so those added before the limit was reached stay in the list. A
        // series already gathered is added again if it is marked again.
        if (gathered.list_count() >= kGatherLimit) {
            Notice("The maximum number of selections is " + std::to_string(kGatherLimit));
            break;
        }
        gathered.AddItem(found.List(i));
    }
    // The last row becomes current, ready for Remove and Move.
    if (gathered.list_count() > 0) gathered.SetListIndex(gathered.list_count() - 1);
}

// Afterwards the row above becomes current: removing row 3 selects row 2, and removing row 0
// selects the new row 0. The button can so be pressed repeatedly.
void SearchForm::Remove() {
    auto& gathered = Gathered();
    const int at = gathered.list_index();
    if (at < 0) return;
    gathered.RemoveItem(at);
    if (gathered.list_count() > 0) gathered.SetListIndex(std::max(at - 1, 0));
}

void SearchForm::Move(int step) {
    auto& gathered = Gathered();
    const int at = gathered.list_index();
    const int to = at + step;
    // The test for at is needed besides the bounds of to. With no current row, at is -1 and a step
    // down gives 0, which looks like a valid target.
    if (at < 0 || to < 0 || to >= gathered.list_count()) return;
    const std::string item = gathered.List(at);
    gathered.SetList(at, gathered.List(to));
    gathered.SetList(to, item);
    gathered.SetListIndex(to);
}

void SearchForm::Ok() {
    // With nothing gathered, the rows marked among the found series are taken, so a short choice
    // needs no trip through the second list.
    if (Gathered().list_count() == 0) Add();
    if (Gathered().list_count() == 0) {
        Notice("No series selected");
        return;
    }
    result.clear();
    for (int i = 0; i < Gathered().list_count(); ++i) {
        if (i > 0) result.push_back(',');
        result.append(Gathered().List(i));
    }
    // Options and keyword history are stored on OK alone; Cancel leaves the settings as they were.
    SaveOptions();
    // Hiding ends the modal Show, while the form itself lives on until ShowQuorinSearchForm
    // unloads it.
    form_.Hide();
}

void SearchForm::Cancel() {
    result.clear();
    form_.Hide();
}

void SearchForm::SaveOptions() {
    const std::string file = OptionFile();
    WriteIniString(kSearchSection, "APATH", Menu("cmdApath").checked ? "True" : "False", file);
    WriteIniString(kSearchSection, "Tip", tips_ ? "True" : "False", file);
    WriteIniString(kSearchSection, "MaxSeries", std::to_string(maximum_), file);
    std::vector<std::string> history;
    // Starts at 1 because entry 0 is the "(Empty)" placeholder and not a search.
    for (int j = 1; j <= kHistoryEntries; ++j)
        history.push_back(Menu("cmdSearch", j).caption);
    const std::vector<std::string> next = NextKeywordHistory(Box("txtKeywords").text(), history);
    // Writes all the slots, the unused ones as empty texts, so that entries of a longer history do
    // not survive. ShowKeywordHistory skips the empty ones.
    for (int k = 1; k <= kHistoryEntries; ++k)
        WriteIniString(
            kSearchSection, "Search" + std::to_string(k),
            k <= static_cast<int>(next.size()) ? next[static_cast<std::size_t>(k - 1)] : "", file);
}

// Decides whether the user may leave the first page. The results open once OK has been enabled,
// which happens when a search finds something.
void SearchForm::TabChanged() {
    const int previous = page_;
    const int now = form_.Get<ui::TabStrip>("tabSearch").tab();
    // Also ends the nested call when the refusal below sets the tab back to 0, since page_ has not
    // changed by then.
    if (now == previous) return;
    HideBankTip();
    HideSeriesTip();
    // Coming from the results means going to the first page, where Search belongs; in the other
    // direction it is switched off.
    form_.Get("btnSearch").SetEnabled(previous == 1);
    if (previous == 0 && !form_.Get("btnOK").enabled()) {
        form_.Get<ui::TabStrip>("tabSearch").SetTab(0);
        ui::Beep();
        // Undoes the disabling above, because the user stays on the first page after all.
        form_.Get("btnSearch").SetEnabled(true);
        return;
    }
    ShowPage(now);
}

void SearchForm::SetMaximum(int maximum) {
    maximum_ = maximum;
    // Goes through all entries, so the former mark is taken away as the new one is set.
    for (int m : kMaxima)
        Menu("cmdMax", m).checked = m == maximum;
}

void SearchForm::ToggleApath() {
    Menu("cmdApath").checked = !Menu("cmdApath").checked;
    FillBankList();
}

void SearchForm::ShowTips(bool on) {
    // The text is cleared directly and before tips_ changes, since HideBankTip does nothing once
    // the tips are off.
    if (bank_tip_ != 0) ShowTipText(Banks(), bank_tip_, "");
    last_bank_ = -1;
    tips_ = on;
    Menu("cmdShowTips").SetEnabled(!on);
    Menu("cmdHideTips").SetEnabled(on);
    // Moving the list to 300 puts its right edge at 300 + 3840 = 4140. That leaves 1980 twips of
    // the tab strip's width, enough for the tip of at most 1530.
    Banks().left = on ? 300 : 2160;
}

void SearchForm::TipsMenu() {
    Banks().SetEnabled(false);
    form_.PopupMenu("mnuTips");
    Banks().SetEnabled(true);
    // Disabling the list around the menu may cost it the focus, so it is given back, unless the
    // list is not on the page shown.
    if (Banks().visible) form_.SetFocus(Banks());
}

void SearchForm::HistoryMenu() {
    auto& box = Box("txtKeywords");
    box.SetEnabled(false);
    form_.PopupMenu("mnuSearch");
    box.SetEnabled(true);
    if (box.visible) form_.SetFocus(box);
}

void SearchForm::ChooseHistory(int k) {
    // Entry 0 is the "(Empty)" placeholder, whose caption must not end up in the keyword box.
    if (k >= 1) Box("txtKeywords").SetText(Menu("cmdSearch", k).caption);
}

// Creates a control and tags it with its page, which is how ShowPage finds it later. An empty page
// means that page changes leave it alone. The position is relative to the container when one is
// given.
template <typename T>
T& Place(ui::Form& form, ui::ControlKind kind, const char* name, int left, int top, int width,
         int height, const char* page, ui::Control* in = nullptr) {
    T& c = form.Add<T>(kind, name, -1, in);
    c.left = left, c.top = top, c.width = width, c.height = height;
    c.tag = page;
    return c;
}

}  // namespace

// Needs the cmdSearch entries 0 to kHistoryEntries to exist already. SaveOptions later reads their
// captions back, so the unused ones are emptied as well as hidden.
void ShowKeywordHistory(ui::Form& form, const char* section, const std::string& file) {
    auto& empty = form.Get<ui::Menu>("cmdSearch", 0);
    empty.caption = "(Empty)";
    empty.SetEnabled(false);
    for (int j = 1; j <= kHistoryEntries; ++j) {
        auto& entry = form.Get<ui::Menu>("cmdSearch", j);
        entry.visible = false;
        entry.caption.clear();
    }
    int k = 0;
    for (int j = 1; j <= kHistoryEntries; ++j) {
        const std::string value = ReadIniString(section, "Search" + std::to_string(j), "", file);
        if (value.empty()) continue;
        // k counts the filled slots, which closes gaps: if Search1 and Search3 hold texts, they
        // become entries 1 and 2.
        auto& entry = form.Get<ui::Menu>("cmdSearch", ++k);
        entry.caption = value;
        entry.visible = true;
        entry.SetEnabled(true);
    }
    empty.visible = k == 0;
}

// Lays out the gather buttons inside the frame, as part of the results page, and the three main
// buttons on the form with no page, so that they show on both.
void PlaceSearchButtons(ui::Form& form, ui::Control& frame, int gather_left, int button_left) {
    using K = ui::ControlKind;
    struct Gather {
        const char *name, *caption, *tip;
    };
    const Gather gathers[] = {{"picRight", ">", "Add series"},
                              {"picLeft", "<", "Remove series"},
                              {"picUp", "Up", "Move series up"},
                              {"picDown", "Down", "Move series down"},
                              {"picDelete", "Clear", "Clear all selected series"}};
    // The five buttons stand 480 twips apart, at 600, 1080, 1560, 2040 and 2520.
    int top = 600;
    for (const Gather& g : gathers) {
        auto& b = Place<ui::CommandButton>(form, K::CommandButton, g.name, gather_left, top, 600,
                                           375, "page1", &frame);
        b.caption = g.caption;
        b.tool_tip_text = g.tip;
        top += 480;
    }
    const std::pair<const char*, const char*> buttons[] = {
        {"btnOK", "OK"}, {"btnCancel", "Cancel"}, {"btnSearch", "&Search"}};
    top = 120;
    for (const auto& [name, caption] : buttons) {
        Place<ui::CommandButton>(form, K::CommandButton, name, button_left, top, 1140, 375, "")
            .caption = caption;
        top += 480;
    }
    form.Get<ui::CommandButton>("btnCancel").SetCancel(true);
    form.Get<ui::CommandButton>("btnSearch").SetDefault(true);
    // OK starts disabled until a search finds series. TabChanged reads the same state to keep the
    // results page closed.
    form.Get("btnOK").SetEnabled(false);
}

namespace {}  // namespace

// Lists each bank name once, in brackets and with its path, sorted by name. Names that is_open
// reports are left out, and an empty callback leaves none out.
std::vector<std::pair<std::string, std::string>> ApathBanks(
    std::string_view apath, const std::function<bool(const std::string& name)>& is_open) {
    struct Record {
        int number;
        std::string name, path;
    };
    std::vector<Record> records;
    std::string entry;
    // Handles the entry collected so far. It runs at each separator and once more after the loop,
    // because the last folder has no separator behind it.
    auto folder_done = [&] {
        const std::string folder = CleanPathEntry(entry);
        entry.clear();
        if (folder.empty() || static_cast<int>(records.size()) >= kApathFileLimit) return;
        // The error code form of the iterator keeps a missing or unreadable folder from throwing;
        // it simply adds no files.
        std::error_code ec;
        std::vector<fs::path> files;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (IsBankFile(it->path()) && it->is_regular_file(ec)) files.push_back(it->path());
        for (const fs::path& file : files) {
            if (static_cast<int>(records.size()) >= kApathFileLimit) break;
            const std::string name = UpperCase(file.stem().string());
            if (is_open && is_open(name)) continue;
            records.push_back({static_cast<int>(records.size()), name, file.string()});
        }
    };
    for (char c : apath) {
        // Both characters separate folders, so "/a;/b:/c" gives three.
        if (c == ';' || c == ':')
            folder_done();
        else
            entry += c;
    }
    folder_done();
    // A stable sort keeps equal names in the order of the folders, so the first folder wins below.
    // If /a and /b both hold us.bnk and /a comes first, [US] gets the path in /a.
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.name < b.name; });
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (i == 0 || records[i].name != records[i - 1].name)
            out.emplace_back("[" + records[i].name + "]", records[i].path);
    return out;
}

// Gives a text like "March 5 1994". A serial that cannot be converted gives an empty text, and the
// month is checked because it indexes the table.
std::string TipDateText(double serial) {
    static constexpr const char* kMonths[] = {"January",   "February", "March",    "April",
                                              "May",       "June",     "July",     "August",
                                              "September", "October",  "November", "December"};
    com::CivilTime t;
    if (!com::DateOfSerial(serial, t) || t.month < 1 || t.month > 12) return "";
    return std::string(kMonths[t.month - 1]) + " " + std::to_string(t.day) + " " +
           std::to_string(t.year);
}

// Takes the name without its brackets as the title and starts the text with the path. If the
// file's information cannot be read, the label and dates are left out, but the path and the
// closing mark remain.
void BankTipText(const std::string& entry, const std::string& path, bool open_bank,
                 std::string& title, std::string& text) {
    title.clear();
    for (char c : entry)
        if (c != '[' && c != ']') title.push_back(c);
    text = path;
    BankFileInfo info;
    if (ReadBankFileInfo(path, info)) {
        if (!info.label.empty()) text += "\r\n" + info.label;
        text += "\r\nLast Updated " + TipDateText(info.updated) + "\r\nCreated " +
                TipDateText(info.created);
    }
    text += open_bank ? "\r\nAUTOSEARCH" : "\r\n[APATH]";
}

std::string DescribeSeries(const com::DispatchPtr& quorin, const std::string& name) {
    // Acts as a latch: after the first failure no further call reaches the object, and the answer
    // is "(Error)". A null object starts out failed, so it is never called.
    bool failed = !quorin;
    auto call = [&](std::string_view member, std::vector<com::Variant> args) {
        com::Variant v;
        if (failed) return v;
        const com::CallResult r = quorin->Call(member, std::move(args));
        if (!r.ok()) failed = true;
        return r.value;
    };
    // Fetches a member as text. A value that will not convert counts as a failure, just like a
    // failed call, and number below does the same for integers.
    auto text = [&](std::string_view member, std::vector<com::Variant> args = {}) {
        com::Variant v;
        const com::Variant r = call(member, std::move(args));
        if (failed || com::ChangeType(r, com::VarType::Str, v) != com::hr::Ok) {
            failed = true;
            return std::string();
        }
        return v.text();
    };
    auto number = [&](std::string_view member, std::vector<com::Variant> args = {}) {
        com::Variant v;
        const com::Variant r = call(member, std::move(args));
        if (failed || com::ChangeType(r, com::VarType::I4, v) != com::hr::Ok) {
            failed = true;
            return std::int32_t{0};
        }
        return v.int_value();
    };
    const std::int32_t found = number("series", {S(name)});
    if (failed) return "(Error)";
    // The object answers -1 when it has the series; any other number means there is nothing to
    // describe.
    if (found != -1) return "(Empty)";
    const std::int32_t f = number("seriesFrequency");
    const int style = IsDateFrequency(f) ? 3 : 0;
    std::string out =
        text("formatFrequency", {I(f)}) + " data from " +
        text("formatPeriod", {I(f), I(number("seriesPeriodStart")), I(-1), I(style)}) + " to " +
        text("formatPeriod", {I(f), I(number("seriesPeriodEnd")), I(0), I(style)});
    // After a failure text returns an empty string, so these lines add nothing and need no test of
    // their own. The return at the end replaces the partial text.
    if (const std::string caption = text("seriesCaption"); !caption.empty())
        out += "\r\n" + caption;
    if (const std::string source = text("seriesSource"); !source.empty()) out += "\r\n" + source;
    // The date stays in the variant as the object gave it and goes straight back to formatDate,
    // with no conversion in between.
    com::Variant updated = call("seriesUpdated", {});
    out += "\r\nLast updated " + text("formatDate", {updated, I(1)});
    return failed ? "(Error)" : out;
}

// With the top row 5, a line height of 16 and y = 40, the pointer is over row 5 + 2 = 7. If the
// list has just 7 rows, that is the blank space below them and gives -1.
int ListItemAt(int y, int top_index, int line_height, int count) {
    if (y < 0 || line_height <= 0) return -1;
    const int at = top_index + y / line_height;
    return at >= 0 && at < count ? at : -1;
}

std::string FoundLabel(int count, int maximum) {
    // Reaching the maximum is taken as a sign that more may exist: 57 of 200 reads "57 Series",
    // while 200 of 200 reads "Maximum 200 Series".
    std::string label(count < maximum ? "" : "Maximum ");
    label.append(std::to_string(count)).append(" Series &Found:");
    return label;
}

// Turns the scan's comma list into full names: "GDP, CPI" with bank US and version A gives
// US:GDP.A and US:CPI.A. Empty pieces are skipped.
std::vector<std::string> FoundItems(std::string_view bank, std::string_view scanned,
                                    std::string_view version) {
    std::vector<std::string> items;
    if (Trim(scanned).empty()) return items;
    const std::string head = std::string(bank) + ":";
    const std::string tail = "." + std::string(version);
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = scanned.find(',', from);
        const std::string name =
            Trim(scanned.substr(from, comma == std::string_view::npos ? comma : comma - from));
        if (!name.empty()) items.push_back(head + name + tail);
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    return items;
}

std::vector<std::string> NextKeywordHistory(std::string_view keywords,
                                            const std::vector<std::string>& history) {
    std::vector<std::string> out;
    const std::string current = Trim(keywords);
    if (!current.empty()) out.push_back(current);
    for (const std::string& entry : history) {
        if (static_cast<int>(out.size()) >= kHistoryEntries) break;
        // Compares the squeezed forms, so an old entry equal to the new search in that form is
        // dropped and the search moves to the top instead of appearing twice.
        if (entry.empty() || Squeezed(entry) == Squeezed(current)) continue;
        out.push_back(entry);
    }
    return out;
}

std::string ShowQuorinSearchForm(const com::DispatchPtr& quorin) {
    ui::Application& app = ui::App();
    // A form left under this name is unloaded first, so that lookups by name cannot reach the old
    // one.
    if (ui::Form* stale = app.FindForm(kQuorinSearchFormName)) app.Unload(*stale);
    ui::Form& form = app.NewForm(kQuorinSearchFormName);
    form.caption = "Search Local QUORIN Databanks";
    form.border_style = 3;
    form.Resize(7740, 5700);
    form.left = (app.screen_width() - form.width()) / 2;
    form.top = (app.screen_height() - form.height()) / 2;
    using K = ui::ControlKind;
    auto& tab = Place<ui::TabStrip>(form, K::TabStrip, "tabSearch", 120, 120, 6120, 5040, "");
    tab.tabs = {"Search", "Search Results"};
    auto& banks = Place<ui::ListBox>(form, K::ListBox, "lstBanks", 2160, 600, 3840, 1560, "page0");
    Place<ui::ListBox>(form, K::ListBox, "lstFiles", 0, 0, 100, 100, "").visible = false;
    struct Row {
        const char *label, *caption, *field;
        int width;
        const char* tip;
    };
    const Row rows[] = {
        {"lblVersion", "Frequen&cy:", "cmbVersion", 3720, ""},
        {"lblMask", "Series Name or &Mask:", "txtMask", 3720,
         "Name mask using * and ? (no : or .)"},
        {"lblKeywords", "Label &Keywords:", "txtKeywords", 3720,
         "List of keywords: Gross Domestic Product"},
        {"lblUpdate1", "&Updated From:", "txtUpdate1", 1800, "y:m:d or m/d/y or y"},
        {"lblUpdate2", "Updated &To:", "txtUpdate2", 1800, "y:m:d or m/d/y or y"},
    };
    // The five rows start at 2340 and stand 480 twips apart, so the last is at 4260, within the
    // tab strip.
    int top = 2340;
    for (const Row& r : rows) {
        Place<ui::Label>(form, K::Label, r.label, 240, top + 45, 1980, 255, "page0").caption =
            r.caption;
        // The version row alone is a combo box. The cast gives both branches of the choice the
        // same type.
        ui::Control& field =
            std::string_view(r.field) == "cmbVersion"
                ? static_cast<ui::Control&>(Place<ui::ComboBox>(form, K::ComboBox, r.field, 2280,
                                                                top, r.width, 315, "page0"))
                : Place<ui::TextBox>(form, K::TextBox, r.field, 2280, top, r.width, 315, "page0");
        field.tool_tip_text = r.tip;
        top += 480;
    }
    form.Get<ui::ComboBox>("cmbVersion").style = 2;
    form.Get<ui::TextBox>("txtMask").SetText("*");
    auto& frame = Place<ui::Frame>(form, K::Frame, "fraSeries", 240, 540, 5880, 4500, "page1");
    Place<ui::Label>(form, K::Label, "lblSeries", 120, 240, 2400, 255, "page1", &frame).caption =
        "Series &Found:";
    auto& found =
        Place<ui::ListBox>(form, K::ListBox, "lstSeries", 120, 480, 2400, 3840, "page1", &frame);
    // Several rows can be marked at once, which is why Add goes through all of them.
    found.multi_select = ui::SelectExtended;
    Place<ui::Label>(form, K::Label, "lblResult", 3360, 240, 2400, 255, "page1", &frame).caption =
        "Series Selecte&d:";
    Place<ui::ListBox>(form, K::ListBox, "lstResult", 3360, 480, 2400, 3840, "page1", &frame);
    PlaceSearchButtons(form, frame, 2640, 6420);

    // The handlers below hold references to this object. It is made before them and stays alive
    // until the form has been unloaded at the end.
    SearchForm state(form, quorin);
    ui::AddMenu(form, "mnuTips", "&Tips").visible = false;
    ui::AddMenu(form, "cmdShowTips", "&Show Databank Description", "mnuTips").events.Click =
        [&state] { state.ShowTips(true); };
    ui::AddMenu(form, "cmdHideTips", "&Hide Databank Description", "mnuTips").events.Click =
        [&state] { state.ShowTips(false); };
    ui::AddMenu(form, "cmdApath", "Include &APATH databanks", "mnuTips").events.Click = [&state] {
        state.ToggleApath();
    };
    ui::AddMenu(form, "mnuMaximum", "&Maximum Search Results", "mnuTips");
    // The number itself is the menu index, so SetMaximum can address an entry by its value. It is
    // captured by copy because the loop variable changes.
    for (int m : kMaxima)
        ui::AddMenu(form, "cmdMax", std::to_string(m), "mnuMaximum", "", m).events.Click =
            [&state, m] { state.SetMaximum(m); };
    ui::AddMenu(form, "mnuSearch", "&Search").visible = false;
    for (int k = 0; k <= kHistoryEntries; ++k)
        ui::AddMenu(form, "cmdSearch", "", "mnuSearch", "", k).events.Click = [&state, k] {
            state.ChooseHistory(k);
        };

    banks.events.Click = [&state] { state.FillVersions(); };
    banks.events.MouseMove = [&state, &banks](int button, int, int, int y) {
        state.ShowBankTip(SearchForm::ItemUnder(banks, button, y));
    };
    for (const char* name : {"lstSeries", "lstResult"}) {
        auto& list = form.Get<ui::ListBox>(name);
        // The name list is itself a reference, so the handler is bound to the control and stays
        // valid after the loop has ended.
        list.events.MouseMove = [&state, &list](int button, int, int, int y) {
            state.ShowSeriesTip(list, SearchForm::ItemUnder(list, button, y));
        };
    }
    // Moving off a list onto the form or the tab strip is what takes the tips away.
    form.events.MouseMove = [&state](int, int, int, int) {
        state.HideBankTip();
        state.HideSeriesTip();
    };
    tab.events.MouseMove = form.events.MouseMove;
    frame.events.MouseMove = [&state](int, int, int, int) { state.HideSeriesTip(); };
    banks.events.MouseDown = [&state](int button, int, int, int) {
        if (button == 2) state.TipsMenu();
    };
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
    // Closing the form by its window is turned into a Cancel and the unload is refused. The form
    // then still exists when Show returns, and the Unload from code below goes through.
    form.events.QueryUnload = [&state](bool& cancel, int mode) {
        if (mode == ui::UnloadFromCode) return;
        state.Cancel();
        cancel = true;
    };
    state.MakeTips();
    // Sets the menus and the list position for tips off, before FirstShow applies the stored
    // choice. It comes after MakeTips so that the tip exists.
    state.ShowTips(false);
    for (ui::Control* c : form.Controls())
        if (c->tag == "page1") c->visible = false;
    form.Get("lstFiles").visible = false;
    // Runs before Show but after the handlers are attached, because selecting the first bank has
    // to raise the Click that loads its versions.
    state.FirstShow();
    form.Show(true);
    std::string answer = state.result;
    // The tips were created for the two lists, so they go while those lists still exist, before
    // the form is unloaded.
    state.DestroyTips();
    app.Unload(form, ui::UnloadFromCode);
    return answer;
}

}  // namespace addin
