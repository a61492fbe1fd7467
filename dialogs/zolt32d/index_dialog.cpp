// The object picker DoIndex: the open banks and their versions as a tree, a search by type,
// mask, label keywords and last-update date run by the engine's SEARCH into a scratch list,
// the index text of the object under the cursor, and the chosen names written for the caller.
#include "dialogs/zolt32d/index_dialog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/srv_dialog_words.h"
#include "dialogs/zolt32d/dialog_utils.h"
#include "dialogs/zolt32d/form_parts.h"
#include "dialogs/zolt32d/zolt32d.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::dialogs {

namespace {

// Runs a modal picker in which the tree merely writes a mask and the search does the rest. Index
// turns the controls into one engine command, has the matches put in a scratch list and reads them
// back into the list box. The bank and version of that search are kept in bank_ and version_,
// because the listed names may lack them; both the index text and the names returned on OK are
// completed from there. DoIndex clears the caller's outputs first and fills them only when
// something was chosen.
constexpr std::uint16_t EnumAreaSize = 16000;
// Travels as a signed 16-bit size, so it cannot pass 32767. The buffers for this and the other two
// area sizes are made one byte longer and zero-filled, which keeps their text terminated.
constexpr std::int16_t ListAreaSize = 32000;
constexpr std::uint16_t IndexTextSize = 4095;
constexpr std::size_t TypeItemSize = 126;
// The item buffer is one byte longer than this, for the closing zero.
constexpr std::size_t ObjectItemSize = 253;
constexpr const char* AllBanks = "All Banks";
constexpr const char* AllVersions = "All Versions";
// The two keys double as tests in IsVersionNode and ChooseNode, and "*.*" is also a mask that can
// be searched as it stands.
constexpr const char* RootKey = "*";
constexpr const char* AllVersionsKey = "*.*";

// The unsigned char parameter matters: std::tolower is undefined for negative values other than
// EOF, which a plain char above 127 can become.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsStar(const std::string& text) {
    return text == "*";
}

// Empty items are dropped and long ones cut to the limit, the rest being lost rather than starting
// a new item. "A,,B" gives A and B; blanks are kept, so "A, B" gives "A" and " B".
std::vector<std::string> CommaItems(const std::string& text, std::size_t limit) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(start, std::min(end - start, limit));
        if (!item.empty()) items.push_back(item);
        start = end + 1;
    }
    return items;
}

}  // namespace

// Turns m/d/y into the year:month:day form used in the search condition, and leaves text alone on
// failure. "3/5/24" becomes 2024, then 124, and gives "124:03:05"; "12/31/99" gives "99:12:31".
bool IndexDateText(const std::string& typed, std::string& text) {
    int month = 0, day = 0, year = 0;
    char s1 = 0, s2 = 0;
    int used = 0;
    const std::string t = TrimBlanks(typed);
    // %n does not count towards the five conversions. Comparing it with the length rejects
    // anything after the year, such as "3/5/24x".
    if (std::sscanf(t.c_str(), "%d%c%d%c%d%n", &month, &s1, &day, &s2, &year, &used) != 5 ||
        used != static_cast<int>(t.size()) || s1 != '/' || s2 != '/')
        return false;
    const std::size_t last_slash = t.rfind('/');
    // The digits typed decide the century, not the value: 49 is 2049 and 50 is 1950, while 0050
    // stays the year 50.
    if (t.size() - last_slash - 1 <= 2) year += year < 50 ? 2000 : 1900;
    // February is given 29 here; the leap test below takes the day back in other years, so
    // 2/29/2000 passes and 2/29/1900 does not.
    static constexpr int Days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || year < 1 || year > 9999) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > Days[month - 1] || (month == 2 && day == 29 && !leap)) return false;
    // Years after 1900 are written as an offset from it; 1900 and earlier stay whole. The format
    // sets a minimum of two digits, so 124 is not cut.
    if (year > 1900) year -= 1900;
    char out[32];
    std::snprintf(out, sizeof out, "%2.2d:%2.2d:%2.2d", year, month, day);
    text = out;
    return true;
}

// Besides the command, returns the one bank and version the mask is fixed to, empty where it is
// open. "WORK:*.A" gives WORK and A; "*.*" gives neither. A bad date returns before the command is
// built, so date_valid must be tested first.
index_search BuildIndexSearch(const std::string& type, const std::string& mask,
                              const std::array<std::string, 3>& keywords, const std::string& date) {
    index_search s;
    s.mask = TrimBlanks(mask);
    if (s.mask.empty()) s.mask = "*.*";
    const std::size_t colon = s.mask.find(':');
    if (colon != std::string::npos) s.bank = s.mask.substr(0, colon);
    const std::size_t dot = s.mask.find('.');
    if (dot != std::string::npos) s.version = s.mask.substr(dot + 1);
    // A lone star means any bank or version, which the rest of the code knows as empty.
    if (IsStar(s.bank)) s.bank.clear();
    if (IsStar(s.version)) s.version.clear();

    std::string conditions;
    // Each condition ends in a blank, so the joining word needs none before it. A keyword GNP and
    // a date give ($label >= "GNP") And ($date >= 124:03:05).
    auto add = [&conditions](const std::string& condition) {
        if (!conditions.empty()) conditions += "And ";
        conditions += condition;
    };
    for (const std::string& k : keywords) {
        const std::string keyword = TrimBlanks(k);
        if (!keyword.empty()) add("($label >= \"" + keyword + "\") ");
    }
    if (!TrimBlanks(date).empty()) {
        std::string when;
        if (!IndexDateText(date, when)) {
            s.date_valid = false;
            return s;
        }
        add("($date >= " + when + ") ");
    }
    s.command = "Search <Docu No ";
    // On when the mask leaves the part open, No when it fixes it. IndexDisplayName counts on this:
    // it puts the fixed bank and version round listed names that must not carry them already.
    s.command += s.bank.empty() ? "Bank On " : "Bank No ";
    s.command += s.version.empty() ? "Version On " : "Version No ";
    s.command += "Maximum " + std::to_string(IndexLimit) + " Respect No Limit " +
                 std::to_string(IndexLimit) + "> ";
    s.command += conditions + type + " " + s.mask + " " + IndexList + ";";
    return s;
}

// Splits each item into bank, name and version, with the search's own bank and version standing in
// for missing parts, then joins what the mode asks for. In mode 3, "GDP.A" found in bank WORK
// becomes "work:gdp.a"; modes outside 1 to 3 give the bare "gdp".
std::string QualifyIndexNames(const std::vector<std::string>& items, int mode,
                              const std::string& bank, const std::string& version, int size,
                              int& count) {
    std::string out;
    count = 0;
    for (const std::string& chosen : items) {
        std::string name = Lower(chosen);
        std::string item_bank = Lower(bank);
        std::string item_version = Lower(version);
        if (const std::size_t colon = name.find(':'); colon != std::string::npos) {
            item_bank = name.substr(0, colon);
            name = name.substr(colon + 1);
        }
        // Looked for after the bank is cut off, so a dot in the bank part cannot be taken for the
        // start of the version.
        if (const std::size_t dot = name.find('.'); dot != std::string::npos) {
            item_version = name.substr(dot + 1);
            name = name.substr(0, dot);
        }
        std::string written;
        switch (mode) {
            case 1:
                written = bank + ":" + name;
                break;
            case 2:
                written = name + "." + item_version;
                break;
            case 3:
                written = item_bank + ":" + name + "." + item_version;
                break;
            default:
                written = name;
                break;
        }
        // Counts the comma and leaves room for the closing zero. With size 10, "gdp,cons" takes 8;
        // adding ",m2" would make 11, so the loop stops there. Names are written whole or not at
        // all, and later ones are not tried even if shorter.
        const std::size_t grown = out.size() + (out.empty() ? 0 : 1) + written.size();
        if (static_cast<int>(grown) >= size) break;
        if (!out.empty()) out += ",";
        out += written;
        ++count;
    }
    return out;
}

// GDP with WORK and A gives "WORK:GDP.A". An empty bank or version adds nothing, as the search
// then asked for it within the item.
std::string IndexDisplayName(const std::string& item, const std::string& bank,
                             const std::string& version) {
    std::string name = item;
    if (!bank.empty()) name = bank + ":" + name;
    if (!version.empty()) name += "." + version;
    return name;
}

// A slash breaks the line just as a line feed does. Carriage returns are dropped because each
// break writes its own: "a/b" followed by CR LF and "c" comes out as three lines.
std::string IndexTextLines(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\r') continue;
        if (c == '\n' || c == '/') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// One opening of the picker.
class IndexDialog {
  public:
    // Builds the whole form and fills the tree before anything is shown. The handlers capture
    // this, so the object has to stay in place until Run has returned.
    IndexDialog(ConnectType& session, bool multiple, const std::string& types)
        : session_(session),
          style_(session.Style != 0),
          form_(NewDialog(IndexForm, "Index", 8400, 6000, style_)) {
        ui::Form& f = form_;
        f.font.bold = true;
        f.help_context_id = 1200;
        AddLabel(f, "lblBanks", "&Banks:", {120, 120, 2400, 255});
        tree_ = &AddControl<ui::TreeView>(f, ui::ControlKind::TreeView, "tvwBanks",
                                          {120, 390, 2400, 2700});
        tree_->tool_tip_text = "Select data bank and version";
        AddLabel(f, "lblObjects", "&Objects:", {2640, 120, 2400, 255});
        objects_ = &AddControl<ui::ListBox>(f, ui::ControlKind::ListBox, "lstObjects",
                                            {2640, 390, 2400, 2700});
        objects_->tool_tip_text = "Select objects";
        objects_->multi_select = multiple ? ui::SelectExtended : ui::SelectSingle;
        AddLabel(f, "lblType", "&Type:", {5160, 120, 1600, 255});
        type_ = &AddControl<ui::ComboBox>(f, ui::ControlKind::ComboBox, "cboType",
                                          {5160, 390, 1600, 315});
        type_->style = 2;
        type_->tool_tip_text = "Select an object type";
        AddLabel(f, "lblMask", "&Mask:", {5160, 840, 1600, 255});
        mask_ = &AddEdit(f, "txtMask", 128, {5160, 1110, 1600, 315});
        mask_->tool_tip_text = "Enter the object mask";
        mask_->SetText("*.*");
        AddLabel(f, "lblKeywords", "Label &Keywords:", {120, 3240, 3000, 255});
        for (int i = 0; i < 3; ++i)
            keywords_[i] = &AddEdit(f, "txtKeyword" + std::to_string(i + 1), 32,
                                    {120 + i * 1680, 3510, 1560, 315});
        AddLabel(f, "lblDate", "Last &Updated (m/d/y):", {5160, 3240, 2000, 255});
        date_ = &AddEdit(f, "txtDate", 0, {5160, 3510, 1600, 315});
        memo_ = &AddMemo(f, "txtIndex", {120, 3960, 6640, 1500});
        memo_->tab_stop = false;

        const int x = 6960;
        auto& ok = AddButton(f, "btnOK", "OK", {x, 390, 1200, 375});
        auto& cancel = AddButton(f, "btnCancel", "Cancel", {x, 870, 1200, 375});
        cancel.SetCancel(true);
        auto& index = AddButton(f, "btnIndex", "&Index", {x, 1350, 1200, 375});
        // Enter searches instead of accepting, so a half-typed mask does not close the dialog.
        index.SetDefault(true);
        index.tool_tip_text = "Find the objects";
        auto& reset = AddButton(f, "btnReset", "&Reset", {x, 1830, 1200, 375});
        auto& help = AddButton(f, "btnHelp", "&Help", {x, 2310, 1200, 375});
        ok.events.Click = [this] { CloseWith(form_, "OK"); };
        cancel.events.Click = [this] { CloseWith(form_, ""); };
        index.events.Click = [this] { Index(); };
        // Mask, type and tree selection stay as they are; just the results and the optional
        // conditions go.
        reset.events.Click = [this] {
            objects_->Clear();
            memo_->SetText("");
            for (ui::TextBox* k : keywords_)
                k->SetText("");
            date_->SetText("");
        };
        help.events.Click = [] { ui::ShowHelp(1200); };
        objects_->events.Click = [this] {
            if (objects_->list_index() >= 0) ShowIndexText(objects_->List(objects_->list_index()));
        };
        mask_->events.KeyDown = [this](int& key, int) {
            if (key != ui::KeyReturn) return;
            // Uses up the key, so Return cannot also reach the default Index button and search a
            // second time.
            key = 0;
            Index();
        };
        tree_->events.NodeClick = [this](const std::string& key) { ChooseNode(key); };
        tree_->events.KeyDown = [this](int& key, int) {
            // On a bank node Return is left alone, since a search from the tree needs a version
            // node.
            if (key == ui::KeyReturn && IsVersionNode(tree_->selected())) {
                key = 0;
                Index();
            }
        };
        tree_->events.DblClick = [this] {
            if (!IsVersionNode(tree_->selected())) return;
            // Keeps the tree from taking more clicks while the search runs. Index turns it on
            // again itself before its message boxes.
            tree_->SetEnabled(false);
            Index();
            tree_->SetEnabled(true);
        };

        std::vector<std::string> items = CommaItems(types, TypeItemSize);
        // Offered when the caller names no types.
        if (items.empty())
            items = {"Series", "Equation", "Function", "List", "Matrix", "Model", "Procedure"};
        for (const std::string& item : items)
            type_->AddItem(item);
        type_->SetListIndex(0);
        // With a single type there is nothing to choose, so the box just shows it.
        if (items.size() < 2) {
            type_->SetEnabled(false);
            f.Get("lblType").SetEnabled(false);
        }
        FillTree();
    }

    // True on OK with the outputs written.
    bool Run(int mode, int size, std::string& names, std::string& type, int& count) {
        ui::SetHelpFile(HelpFilePath("ZOLTLIB"));
        // Shown directly because ShowWithHelp would unload the form before the picks below could
        // be read.
        form_.Show(true);
        // Any other way of closing leaves a different tag and counts as a cancel.
        const bool ok = form_.tag == "OK";
        if (ok) {
            std::vector<std::string> chosen;
            for (int i = 0; i < objects_->list_count(); ++i)
                if (objects_->Selected(i) ||
                    (objects_->multi_select == ui::SelectSingle && objects_->list_index() == i))
                    chosen.push_back(objects_->List(i));
            // Uses the bank and version of the last search, not the mask box, which may have been
            // edited since the names were listed.
            names = QualifyIndexNames(chosen, mode, bank_, version_, size, count);
            type = type_->text();
        }
        ui::App().Unload(form_);
        // OK with nothing chosen is reported like a cancel. On a real cancel count is not written
        // here, so the caller must start it at 0.
        return ok && count > 0;
    }

  private:
    // A version node hangs under a bank, so its parent is neither empty nor the root. "*.*" does
    // hang under the root and is therefore tested by name.
    bool IsVersionNode(const std::string& key) const {
        if (key == AllVersionsKey) return true;
        return !key.empty() && tree_->HasNode(key) && !tree_->Node(key).parent.empty() &&
               tree_->Node(key).parent != RootKey;
    }

    void FillTree() {
        tree_->AddNode("", RootKey, AllBanks);
        std::vector<char> area(EnumAreaSize + 1, '\0');
        std::int16_t count = 0, first_is_user = 0, status = 0;
        std::vector<std::string> banks;
        // Both the call's result and the status must be 0. If not, the tree still gets its two
        // general nodes and a mask can be typed.
        if (SrvEnumItem(&session_.Handle, 0, EnumAreaSize, area.data(), &count, &first_is_user,
                        &status) == 0 &&
            status == 0) {
            for (const std::string& bank : CommaItems(area.data(), TypeItemSize)) {
                if (tree_->HasNode(bank)) continue;
                tree_->AddNode("", bank, bank);
                banks.push_back(bank);
            }
            // Versions are fetched from the last bank to the first, and the first failure ends the
            // fetching; banks not yet reached stay in the tree without versions.
            for (auto b = banks.rbegin(); b != banks.rend(); ++b) {
                std::fill(area.begin(), area.end(), '\0');
                if (SrvEnumBank(&session_.Handle, 0, b->c_str(), "", EnumAreaSize, area.data(),
                                &count, &status) != 0 ||
                    status != 0)
                    break;
                for (const std::string& version : CommaItems(area.data(), TypeItemSize)) {
                    // The key is a complete mask, such as "WORK:*.A", which ChooseNode copies as
                    // it is.
                    const std::string key = *b + ":*." + version;
                    if (!tree_->HasNode(key)) tree_->AddNode(*b, key, version);
                }
            }
        }
        tree_->AddNode(RootKey, AllVersionsKey, AllVersions);
    }

    // Sets the mask without searching. A bank node WORK becomes "WORK:*.*".
    void ChooseNode(const std::string& key) {
        if (key == RootKey) {
            mask_->SetText("*.*");
        } else if (key == AllVersionsKey || IsVersionNode(key)) {
            mask_->SetText(key);
        } else {
            mask_->SetText(key + ":*.*");
        }
    }

    void ShowIndexText(const std::string& item) {
        const std::string name = IndexDisplayName(item, bank_, version_);
        std::vector<char> text(IndexTextSize + 1, '\0');
        std::int16_t status = 0;
        if (SrvIndex(&session_.Handle, name.c_str(), IndexTextSize, text.data(), &status) == 0 &&
            status == 0) {
            memo_->SetText(IndexTextLines(text.data()));
        } else {
            // Emptied on failure, so the text of the previous object is not left beside a new one.
            memo_->SetText("");
        }
    }

    void Index() {
        objects_->Clear();
        memo_->SetText("");
        std::array<std::string, 3> keywords;
        for (int i = 0; i < 3; ++i)
            keywords[i] = keywords_[i]->text();
        const index_search s =
            BuildIndexSearch(type_->text(), mask_->text(), keywords, date_->text());
        // BuildIndexSearch has already read a blank mask as "*.*"; this makes the box show what
        // was searched.
        if (TrimBlanks(mask_->text()).empty()) mask_->SetText("*.*");
        if (!s.date_valid) {
            tree_->SetEnabled(true);
            InfoBox(style_, "Last updated date is invalid.");
            return;
        }
        // Stored after the date check, together with the search whose names they will complete.
        bank_ = s.bank;
        version_ = s.version;
        // The result is ignored, so a list that does not exist yet does not stop the search.
        DoMuteCmd(&session_, "DELETE LIST WORK:ZOLTLIB.NULL;");
        bool found = false;
        const std::string sent = client::ApplyDialogWords(s.command);
        if (DoMuteCmd(&session_, sent.c_str()) == 0) {
            ui::Application& app = ui::App();
            const int pointer = app.mouse_pointer();
            app.SetMousePointer(11);
            std::vector<char> area(ListAreaSize + 1, '\0');
            std::int16_t n = 0;
            if (GetList(&session_, IndexList, ListAreaSize, area.data(), &n) == 0 && n > 0) {
                const std::int32_t total = GetListCount(area.data());
                for (std::int32_t i = 0; i < total; ++i) {
                    // Zeroed for every item. A failed or empty one ends the loop, and the names
                    // added before it are kept.
                    char item[ObjectItemSize + 1] = {};
                    if (GetListItem(i, area.data(), ObjectItemSize + 1, item) != 0 ||
                        item[0] == '\0')
                        break;
                    objects_->AddItem(item);
                }
            }
            app.SetMousePointer(pointer);
            found = objects_->list_count() > 0;
        }
        if (found) {
            // Called directly, so the text appears whether or not setting the index raises Click.
            ShowIndexText(objects_->List(0));
            objects_->SetListIndex(0);
            // Run collects selected rows in this mode and ignores the current index, so without
            // this OK straight after a search could return nothing.
            if (objects_->multi_select != ui::SelectSingle) objects_->SetSelected(0, true);
            form_.SetFocus(*objects_);
        } else {
            tree_->SetEnabled(true);
            InfoBox(style_, "No objects found.");
        }
    }

    ConnectType& session_;
    // Must stay declared before form_, whose initialiser reads it: members are set up in order of
    // declaration.
    bool style_;
    ui::Form& form_;
    ui::TreeView* tree_ = nullptr;
    ui::ListBox* objects_ = nullptr;
    ui::ComboBox* type_ = nullptr;
    ui::TextBox* mask_ = nullptr;
    ui::TextBox* keywords_[3] = {};
    ui::TextBox* date_ = nullptr;
    ui::TextBox* memo_ = nullptr;
    std::string bank_;
    std::string version_;
};

}  // namespace

}  // namespace quorin::dialogs

// Returns 0 with at least one name written, otherwise 1 with the outputs blank. The session, names
// and a size of 1 or more are required; type and count may be null. The size includes the closing
// zero.
extern "C" std::int16_t DoIndex(ConnectType* session, std::int16_t mode, std::int16_t multiple,
                                const char* types, std::int16_t size, char* names, char* type,
                                std::int16_t* count) {
    using namespace quorin::dialogs;
    if (names != nullptr) names[0] = '\0';
    if (type != nullptr) type[0] = '\0';
    if (count != nullptr) *count = 0;
    if (session == nullptr || names == nullptr || size < 1) return 1;
    std::string chosen, chosen_type;
    int n = 0;
    IndexDialog dialog(*session, multiple != 0, types != nullptr ? types : "");
    if (!dialog.Run(mode, size, chosen, chosen_type, n)) return 1;
    CopyOut(chosen, names, size);
    // The type is one the caller offered, and its buffer holds the longest of those.
    if (type != nullptr) std::memcpy(type, chosen_type.c_str(), chosen_type.size() + 1);
    if (count != nullptr) *count = static_cast<std::int16_t>(n);
    return 0;
}
