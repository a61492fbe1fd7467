// Lists, combo boxes, tab strips, tree views, the drive and folder lists and pictures.
#include "platform/ui/list_controls.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/ui/block_text.h"
#include "platform/ui/form.h"
#include "platform/ui/ui_app.h"

namespace quorin::ui {

namespace {

// A TAB stands between two texts and none after the last, so "a" and "b" give "a\tb". It makes the
// text that the List and Tabs properties read back.
std::string JoinWithTabs(const std::vector<std::string>& texts) {
    std::string all;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) all += '\t';
        all += texts[i];
    }
    return all;
}

// Texts that differ only in case count as equal here: neither is less than the other. Both the
// sorted insert in AddItem and the folder sort in SetPath order by this.
bool LessNoCase(const std::string& a, const std::string& b) {
    return UpperAscii(a) < UpperAscii(b);
}

}  // namespace

// --- ListBox -------------------------------------------------------------------------------

void ListBox::CheckItem(int i, const char* property) const {
    // The shared range check of the item methods; `property` is the name the error reports.
    // Callers index items_ straight after it, so Refuse must not return.
    if (i < 0 || i >= list_count())
        Refuse(ErrorInvalidIndex, property,
               "invalid property array index " + std::to_string(i) + " (" +
                   std::to_string(list_count()) + " items)");
}

const std::string& ListBox::List(int i) const {
    CheckItem(i, "List");
    return items_[static_cast<std::size_t>(i)].text;
}

void ListBox::SetList(int i, const std::string& text) {
    CheckItem(i, "List");
    items_[static_cast<std::size_t>(i)].text = text;
}

// Index -1 leaves the place to the list: the end, or the sorted position when `sorted` is set. An
// explicit index is taken as given, even in a sorted list, and may equal the count to append.
void ListBox::AddItem(const std::string& text, int index) {
    if (index < -1 || index > list_count())
        Refuse(ErrorInvalidValue, "AddItem", "invalid index " + std::to_string(index));
    if (index == -1) {
        index = list_count();
        if (sorted) {
            // upper_bound finds the first item greater than the text, so equal texts keep the
            // order they were added in. With "apple" and "Pear" in the list, "banana" gets index
            // 1.
            auto at = std::upper_bound(items_.begin(), items_.end(), text,
                                       [](const std::string& t, const item_type& item) {
                                           return LessNoCase(t, item.text);
                                       });
            index = static_cast<int>(at - items_.begin());
        }
    }
    items_.insert(items_.begin() + index, item_type{text, 0, false});
    new_index_ = index;
    // The current item and the anchor follow their items when one is put in at or before them:
    // with item 2 current, an insert at 1 makes it 3. A value of -1 stays, as index is never
    // negative here.
    if (list_index_ >= index) ++list_index_;
    if (anchor_ >= index) ++anchor_;
}

void ListBox::RemoveItem(int index) {
    CheckItem(index, "RemoveItem");
    items_.erase(items_.begin() + index);
    // Removing the current item leaves none current, and removing an earlier one moves the index
    // down by one so that it names the same item. Neither raises Click.
    if (list_index_ == index)
        list_index_ = -1;
    else if (list_index_ > index)
        --list_index_;
    // An anchor on or behind the removed item is forgotten; the next Shift click then starts its
    // run at the clicked item.
    if (anchor_ >= index) anchor_ = -1;
}

void ListBox::Clear() {
    items_.clear();
    list_index_ = -1;
    anchor_ = -1;
    new_index_ = -1;
    top_index = 0;
    // The text of a style 2 combo box has to be one of its items, so it is emptied with them.
    // SetText raises Change if there was a text.
    if (auto* combo = dynamic_cast<ComboBox*>(this); combo != nullptr && combo->style == 2)
        combo->SetText("");
}

// Setting the index from code raises Click just as a user's choice does, but only when the index
// changes. -1 means no current item. In the multi-select modes the selected flags are left alone.
void ListBox::SetListIndex(int index) {
    if (index < -1 || index >= list_count())
        Refuse(ErrorInvalidIndex, "ListIndex",
               "invalid property value " + std::to_string(index) + " (" +
                   std::to_string(list_count()) + " items)");
    // In single mode the flags mirror the index. They are rewritten before the test for an
    // unchanged index, so they agree with it even when no Click follows.
    if (multi_select == SelectSingle) {
        for (auto& item : items_)
            item.selected = false;
        if (index >= 0) items_[static_cast<std::size_t>(index)].selected = true;
    }
    if (index == list_index_) return;
    list_index_ = index;
    Raise("Click", events.Click);
}

bool ListBox::Selected(int i) const {
    CheckItem(i, "Selected");
    return items_[static_cast<std::size_t>(i)].selected;
}

// In single mode, switching an item on is the same as making it current, and switching off matters
// only for the current item. In the other modes one flag changes and that item becomes current; a
// flag that already has the value raises nothing.
void ListBox::SetSelected(int i, bool on) {
    CheckItem(i, "Selected");
    if (multi_select == SelectSingle) {
        if (on)
            SetListIndex(i);
        else if (list_index_ == i) {
            items_[static_cast<std::size_t>(i)].selected = false;
            list_index_ = -1;
            Raise("Click", events.Click);
        }
        return;
    }
    auto& item = items_[static_cast<std::size_t>(i)];
    if (item.selected == on) return;
    item.selected = on;
    list_index_ = i;
    Raise("Click", events.Click);
}

int ListBox::sel_count() const {
    return static_cast<int>(
        std::count_if(items_.begin(), items_.end(), [](const item_type& i) { return i.selected; }));
}

std::int32_t ListBox::ItemData(int i) const {
    CheckItem(i, "ItemData");
    return items_[static_cast<std::size_t>(i)].data;
}

void ListBox::SetItemData(int i, std::int32_t data) {
    CheckItem(i, "ItemData");
    items_[static_cast<std::size_t>(i)].data = data;
}

// An exact match anywhere wins over an earlier one that differs in case: with "ab" and "AB" in the
// list, "AB" finds 1, while "Ab" finds 0. Without a match the result is -1.
int ListBox::FindItem(const std::string& text) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].text == text) return static_cast<int>(i);
    std::string upper = UpperAscii(text);
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (UpperAscii(items_[i].text) == upper) return static_cast<int>(i);
    return -1;
}

// A user's choice by mouse or key. Single mode goes through SetListIndex, so choosing the current
// item again raises no Click; the multi-select paths below raise Click each time.
void ListBox::UserChoose(int i, int shift) {
    CheckItem(i, "ListIndex");
    if (multi_select == SelectSingle) {
        SetListIndex(i);
        return;
    }
    // Simple mode toggles on every choice, extended mode only with Ctrl. The toggled item becomes
    // the anchor for a later Shift run.
    if (multi_select == SelectSimple || (shift & CtrlKey) != 0) {
        auto& item = items_[static_cast<std::size_t>(i)];
        item.selected = !item.selected;
        list_index_ = i;
        anchor_ = i;
        Raise("Click", events.Click);
        return;
    }
    // Extended: a plain click selects one item, Shift a run from the anchor.
    int from = (shift & ShiftKey) != 0 && anchor_ >= 0 ? anchor_ : i;
    // Every flag is rewritten, so items outside the run are cleared. With anchor 2, a Shift click
    // on 5 selects 2 to 5, and a further one on 1 selects 1 to 2.
    for (std::size_t k = 0; k < items_.size(); ++k) {
        int at = static_cast<int>(k);
        items_[k].selected = at >= std::min(from, i) && at <= std::max(from, i);
    }
    // A Shift click leaves the anchor in place, so that the next one can stretch or shrink the
    // same run.
    if ((shift & ShiftKey) == 0) anchor_ = i;
    list_index_ = i;
    Raise("Click", events.Click);
}

void ListBox::HandleKey(int key_code, int shift) {
    if (items_.empty()) return;
    if (key_code == KeyDown || key_code == KeyUp) {
        int next = list_index_ + (key_code == KeyDown ? 1 : -1);
        // With no current item, Down gives 0 and Up gives -2, which is clamped to 0 as well. At
        // either end the index stays where it is.
        next = std::clamp(next, 0, list_count() - 1);
        // In simple mode the arrows move the current item without touching a flag or raising
        // Click, since UserChoose would toggle it. Otherwise only Shift is passed on, because Ctrl
        // would toggle too.
        if (multi_select == SelectSimple)
            list_index_ = next;
        else
            UserChoose(next, shift & ShiftKey);
    }
}

// Jumps to the next item that begins with the typed character, whatever its case. Control
// characters and the space are ignored.
void ListBox::HandleChar(int ascii) {
    if (ascii <= KeySpace || ascii > 255 || items_.empty()) return;
    char wanted = UpperAscii(std::string(1, static_cast<char>(ascii)))[0];
    int count = list_count();
    for (int step = 1; step <= count; ++step) {
        // The search starts behind the current item, wraps round and tries the current one last:
        // with 4 items and index 2 it looks at 3, 0, 1, 2. With no current item it starts at 0.
        int i = (std::max(list_index_, -1) + step) % count;
        const std::string& text = items_[static_cast<std::size_t>(i)].text;
        if (!text.empty() && UpperAscii(text.substr(0, 1))[0] == wanted) {
            UserChoose(i);
            return;
        }
    }
}

// Names are compared in upper case, and what is not known here goes on to Control. ListIndex is
// let through over the whole int range so that SetListIndex makes the check and words the error.
bool ListBox::Property(const std::string& n, const std::string* set, std::string* get) {
    constexpr long long Min = -2147483648LL, Max = 2147483647LL;
    if (n == "LISTINDEX")
        return IntSetter(
            n, set, get, [this](int v) { SetListIndex(v); }, list_index_, Min, Max);
    if (n == "LISTCOUNT") return ReadOnly(n, set, get, std::to_string(list_count()));
    if (n == "NEWINDEX") return ReadOnly(n, set, get, std::to_string(new_index_));
    if (n == "SELCOUNT") return ReadOnly(n, set, get, std::to_string(sel_count()));
    if (n == "SORTED") return FlagField(n, set, get, sorted);
    if (n == "MULTISELECT") return IntField(n, set, get, multi_select, 0, 2);
    if (n == "TOPINDEX") {
        // IntSetter is given only the lower bound that matters, so the upper one is checked here.
        // max(1, count) lets 0 through for an empty list.
        auto check = [this, &n](int v) {
            if (v >= std::max(1, list_count()))
                Refuse(ErrorInvalidValue, n, "invalid property value");
            top_index = v;
        };
        return IntSetter(n, set, get, check, top_index, 0, Max);
    }
    // The items joined by TAB: how a description fills the list.
    if (n == "LIST") {
        // An empty value leaves the list empty instead of adding one blank item. The items pass
        // through AddItem, so a list already marked sorted puts them in order: "b\ta" becomes "a",
        // "b".
        auto assign = [this](const std::string& v) {
            Clear();
            if (v.empty()) return;
            ForEachBlockCell(
                v, [this](int, int, std::string_view item) { AddItem(std::string(item)); });
        };
        std::vector<std::string> texts;
        for (const auto& item : items_)
            texts.push_back(item.text);
        return TextSetter(set, get, assign, JoinWithTabs(texts));
    }
    return Control::Property(n, set, get);
}

void ListBox::ListProperties(std::vector<std::string>& names) const {
    Control::ListProperties(names);
    names.insert(names.end(), {"List", "ListIndex", "ListCount", "NewIndex", "SelCount", "Sorted",
                               "MultiSelect", "TopIndex"});
}

// --- ComboBox ------------------------------------------------------------------------------

void ComboBox::SetText(const std::string& text) {
    // For style 2 a text is a choice from the list: it must match an item, by FindItem's rules,
    // and the box then shows the item's own spelling. That path raises Click and not Change.
    if (style == 2 && !text.empty()) {
        int at = FindItem(text);
        if (at < 0)
            Refuse(ErrorReadOnly, "Text", "the text of a drop-down list is one of its items");
        SetListIndex(at);
        return;
    }
    if (text == text_) return;
    text_ = text;
    Raise("Change", events.Change);
}

// The range is checked before List reads the item, and -1 empties the text. text_ is set ahead of
// the base call because that raises Click, whose handler may read the new text.
void ComboBox::SetListIndex(int index) {
    if (index < -1 || index >= list_count())
        Refuse(ErrorInvalidIndex, "ListIndex",
               "invalid property value " + std::to_string(index) + " (" +
                   std::to_string(list_count()) + " items)");
    if (index == list_index()) return;
    // The text follows the choice without a Change of its own, as the list does.
    text_ = index >= 0 ? List(index) : std::string();
    ListBox::SetListIndex(index);
}

void ComboBox::UserChoose(int i) {
    // Picking the entry already chosen is still a click: a "Select..." entry that names the
    // last choice opens its dialog again.
    if (i >= 0 && i == list_index()) {
        Raise("Click", events.Click);
        return;
    }
    SetListIndex(i);
}

// Typing edits the end of the text: Backspace takes the last byte, codes from 32 to 255 are
// appended, and other control codes do nothing. SetText then raises Change, except when Backspace
// meets an empty text and nothing differs.
void ComboBox::HandleChar(int ascii) {
    if (style == 2 || ascii <= 0 || ascii > 255) return;
    std::string next = text_;
    if (ascii == KeyBack) {
        if (!next.empty()) next.pop_back();
    } else if (ascii >= 32) {
        next.push_back(static_cast<char>(ascii));
    } else {
        return;
    }
    SetText(next);
}

void ComboBox::HandleKey(int key_code, int shift) {
    if (list_count() == 0) return;
    if (key_code == KeyDown || key_code == KeyUp) {
        int next = list_index() + (key_code == KeyDown ? 1 : -1);
        // With no choice yet, either arrow picks item 0. At the ends the clamped index equals the
        // current one, so SetListIndex returns without a Click.
        SetListIndex(std::clamp(next, 0, list_count() - 1));
    }
    (void)shift;
}

bool ComboBox::Property(const std::string& n, const std::string* set, std::string* get) {
    constexpr long long Min = -2147483648LL, Max = 2147483647LL;
    if (n == "TEXT")
        return TextSetter(
            set, get, [this](const std::string& v) { SetText(v); }, text_);
    if (n == "LISTINDEX")
        return IntSetter(
            n, set, get, [this](int v) { SetListIndex(v); }, list_index(), Min, Max);
    if (n == "STYLE") return IntField(n, set, get, style, 0, 2);
    // These two belong to list boxes. Answering false here keeps them from reaching
    // ListBox::Property, which would accept them.
    if (n == "MULTISELECT" || n == "SELCOUNT") return false;
    return ListBox::Property(n, set, get);
}

void ComboBox::ListProperties(std::vector<std::string>& names) const {
    // Control is called and not ListBox, whose list would add the MultiSelect and SelCount names
    // that Property turns down.
    Control::ListProperties(names);
    names.insert(names.end(), {"Text", "Style", "List", "ListIndex", "ListCount", "NewIndex",
                               "Sorted", "TopIndex"});
}

// --- TabStrip ------------------------------------------------------------------------------

void TabStrip::SetTab(int index) {
    if (index < 0 || index >= static_cast<int>(tabs.size()))
        Refuse(
            ErrorInvalidValue, "Tab",
            "invalid tab " + std::to_string(index) + " (" + std::to_string(tabs.size()) + " tabs)");
    if (index == tab_) return;
    tab_ = index;
    Raise("Click", events.Click);
}

void TabStrip::SetTabEnabled(int index, bool on) {
    if (index < 0 || index >= static_cast<int>(tabs.size()))
        Refuse(ErrorInvalidValue, "TabEnabled", "invalid tab " + std::to_string(index));
    // disabled_ holds the indexes of disabled tabs. Erasing first keeps an index from being listed
    // twice and is all that enabling needs.
    std::erase(disabled_, index);
    if (!on) disabled_.push_back(index);
}

bool TabStrip::TabEnabled(int index) const {
    return std::find(disabled_.begin(), disabled_.end(), index) == disabled_.end();
}

bool TabStrip::Property(const std::string& n, const std::string* set, std::string* get) {
    if (n == "TAB")
        return IntSetter(
            n, set, get, [this](int v) { SetTab(v); }, tab_, -2147483648LL, 2147483647LL);
    if (n == "TABS") {
        // New tabs drop the old disabled marks, which were indexes into the old set, and go back
        // to the first tab without a Click. An empty value still leaves one blank tab, so that
        // tab_ 0 stays valid.
        auto assign = [this](const std::string& v) {
            tabs.clear();
            disabled_.clear();
            ForEachBlockCell(v, [this](int, int, std::string_view tab) { tabs.emplace_back(tab); });
            if (tabs.empty()) tabs.emplace_back();
            tab_ = 0;
        };
        return TextSetter(set, get, assign, JoinWithTabs(tabs));
    }
    return Control::Property(n, set, get);
}

void TabStrip::ListProperties(std::vector<std::string>& names) const {
    Control::ListProperties(names);
    names.insert(names.end(), {"Tabs", "Tab"});
}

// --- TreeView ------------------------------------------------------------------------------

TreeView::node_type& TreeView::AddNode(const std::string& parent, const std::string& key,
                                       const std::string& text) {
    if (key.empty()) Refuse(ErrorInvalidValue, "Nodes", "a node needs a key");
    if (nodes_.count(key) != 0)
        Refuse(ErrorInvalidValue, "Nodes", "key \"" + key + "\" is not unique");
    if (!parent.empty() && nodes_.count(parent) == 0)
        Refuse(ErrorNoSuchElement, "Nodes", "no node with key \"" + parent + "\"");
    order_.push_back(key);
    return nodes_[key] = node_type{key, text, parent, false, {}};
}

// Takes the whole branch below the node, deepest nodes first. The selection is cleared if it lay
// anywhere in that branch.
void TreeView::RemoveNode(const std::string& key) {
    if (nodes_.count(key) == 0)
        Refuse(ErrorNoSuchElement, "Nodes", "no node with key \"" + key + "\"");
    // Children returns a list of its own, so the recursive calls can erase from order_ while this
    // loop runs.
    for (const std::string& child : Children(key))
        RemoveNode(child);
    nodes_.erase(key);
    std::erase(order_, key);
    if (selected_ == key) selected_.clear();
}

void TreeView::ClearNodes() {
    nodes_.clear();
    order_.clear();
    selected_.clear();
}

// Looks up with find, as operator[] would quietly create a node for an unknown key.
TreeView::node_type& TreeView::Node(const std::string& key) {
    auto it = nodes_.find(key);
    if (it == nodes_.end()) Refuse(ErrorNoSuchElement, "Nodes", "no node with key \"" + key + "\"");
    return it->second;
}

bool TreeView::HasNode(const std::string& key) const {
    return nodes_.count(key) != 0;
}

// Scans order_, so siblings come in the order they were added. An empty parent gives the roots,
// and an unknown one an empty list.
std::vector<std::string> TreeView::Children(const std::string& parent) const {
    std::vector<std::string> children;
    for (const std::string& key : order_)
        if (nodes_.at(key).parent == parent) children.push_back(key);
    return children;
}

void TreeView::SetSelected(const std::string& key) {
    // Called only for its check: an unknown key is refused before the selection changes. No event
    // is raised here.
    Node(key);
    selected_ = key;
}

// The selection is in place before the handler runs. A click on the node already selected raises
// NodeClick again.
void TreeView::UserClickNode(const std::string& key) {
    SetSelected(key);
    form().app().Trace(form(), this, "NodeClick");
    if (events.NodeClick) events.NodeClick(key);
}

// --- DriveList, DirList --------------------------------------------------------------------

void DriveList::SetDrive(const std::string& drive) {
    // Only the root exists; "c:" and the like name it too, as the programs pass them.
    if (!(drive == "/" || drive == "\\" || (drive.size() >= 2 && drive[1] == ':')))
        Refuse(ErrorInvalidValue, "Drive", "device unavailable \"" + drive + "\"");
    Raise("Change", events.Change);
}

bool DriveList::Property(const std::string& n, const std::string* set, std::string* get) {
    if (n == "DRIVE")
        return TextSetter(
            set, get, [this](const std::string& v) { SetDrive(v); }, drive());
    if (n == "LISTCOUNT") return ReadOnly(n, set, get, "1");
    return Control::Property(n, set, get);
}

void DriveList::ListProperties(std::vector<std::string>& names) const {
    Control::ListProperties(names);
    names.insert(names.end(), {"Drive", "ListCount"});
}

// Makes the path absolute, reads its subfolders and raises Change if it differs from the old one.
// A path that is not a folder is refused before any member changes.
void DirList::SetPath(const std::string& path) {
    namespace fs = std::filesystem;
    std::string wanted = path;
    // "c:" and "c:\…" name the root and what lies under it.
    if (wanted.size() >= 2 && wanted[1] == ':') wanted = "/" + wanted.substr(2);
    std::replace(wanted.begin(), wanted.end(), '\\', '/');
    std::error_code ec;
    // An empty path means the current folder of the process, and a relative one is resolved
    // against it.
    fs::path full = fs::absolute(wanted.empty() ? "." : wanted, ec);
    if (ec || !fs::is_directory(full, ec))
        Refuse(ErrorInvalidValue, "Path", "path not found \"" + path + "\"");
    full = full.lexically_normal();
    std::string text = full.string();
    // Normalising keeps a trailing slash, so "/data/" is cut to "/data" to compare equal with the
    // same folder given without one. The root keeps its slash.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    std::vector<std::string> folders;
    // The error_code forms end the listing on a failure where the plain ones would throw; what was
    // read up to then is kept.
    for (fs::directory_iterator it(full, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        // A separate code for each entry: one that cannot be examined is left out without ending
        // the loop, which tests ec.
        std::error_code kind_ec;
        if (it->is_directory(kind_ec)) folders.push_back(it->path().filename().string());
    }
    // The file system gives entries in no particular order.
    std::sort(folders.begin(), folders.end(), LessNoCase);
    folders_ = std::move(folders);
    list_index = -1;
    // Setting the same path again has by now reread the folders and dropped the list index, but
    // raises no Change.
    if (text == path_) return;
    path_ = text;
    Raise("Change", events.Change);
}

void DirList::UserOpen(int i) {
    if (i < 0 || i >= static_cast<int>(folders_.size()))
        Refuse(ErrorInvalidIndex, "List", "invalid folder index " + std::to_string(i));
    // The root already is a slash, so it is left out of the join: "/" and "usr" give "/usr",
    // "/var" and "log" give "/var/log".
    SetPath((path_ == "/" ? "" : path_) + "/" + folders_[static_cast<std::size_t>(i)]);
}

bool DirList::Property(const std::string& n, const std::string* set, std::string* get) {
    if (n == "PATH")
        return TextSetter(
            set, get, [this](const std::string& v) { SetPath(v); }, path_);
    if (n == "LISTCOUNT") return ReadOnly(n, set, get, std::to_string(folders_.size()));
    return Control::Property(n, set, get);
}

void DirList::ListProperties(std::vector<std::string>& names) const {
    Control::ListProperties(names);
    names.insert(names.end(), {"Path", "ListCount"});
}

// --- PictureBox ----------------------------------------------------------------------------

void PictureBox::LoadFile(const std::string& path) {
    // Loaded into a local first, so that a file that cannot be read leaves the present picture and
    // size untouched.
    Picture loaded;
    if (!LoadPicture(path, loaded))
        Refuse(ErrorInvalidValue, "Picture", "invalid picture \"" + path + "\"");
    picture = std::move(loaded);
    // Pictures are measured in pixels and controls in twips, hence the factor.
    if (auto_size) {
        width = picture.width * TwipsPerPixel;
        height = picture.height * TwipsPerPixel;
    }
}

void PictureBox::SetPixels(int w, int h, const std::vector<std::uint32_t>& rgb) {
    // The product is formed in size_t because it can exceed an int: 70000 by 70000 is 4900000000.
    if (w <= 0 || h <= 0 || rgb.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
        Refuse(ErrorInvalidValue, "Picture", "pixels do not fill the size given");
    picture.width = w;
    picture.height = h;
    // A new buffer while the old one still lives: a view that knows a picture by its buffer
    // sees a redrawn picture of the same size as another one.
    std::vector<std::uint32_t> pixels(rgb.size());
    // The top byte is forced to ff and the low three bytes are kept, so 0x00123456 is stored as
    // 0xff123456.
    for (std::size_t i = 0; i < rgb.size(); ++i)
        pixels[i] = 0xff000000u | (rgb[i] & 0xffffffu);
    // After the swap the local holds the old buffer, which is freed only when the method returns.
    picture.pixels.swap(pixels);
}

}  // namespace quorin::ui
